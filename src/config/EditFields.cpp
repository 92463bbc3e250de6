/*
 * Reads numbers out of edits and cleans typed text. Both number readers report a failure by
 * marking the edit and raising the caller's counter, so a form can read a batch of fields and look
 * at the count once at the end. The counter pointer must not be null.
 */
#include "config/EditFields.h"

#include "platform/FormControls.h"
#include "platform/FormatSettings.h"

#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorva {

uint32_t GetEditInt(QLineEdit *edit, uint32_t min, uint32_t max, int32_t *errors)
{
    bool ok = false;
    const int32_t typed = edit->text().toInt(&ok, 10);
    if (!ok) {
        MarkField(edit, InvalidFieldColor);
        ++*errors;
        return 0;
    }
    // Negatives are settled before the cast: -5 as unsigned would be 4294967291 and end at max
    // instead of min.
    uint32_t value = typed < 0 ? min : static_cast<uint32_t>(typed);
    value = std::min(std::max(value, min), max);
    if (typed < 0 || value != static_cast<uint32_t>(typed)) {
        edit->setText(QString::number(value));
        MarkField(edit, CorrectedFieldColor);
    }
    return value;
}

float GetEditFloat(QLineEdit *edit, int32_t *errors)
{
    bool ok = false;
    const double typed = ParseFloat(edit->text(), &ok);
    // A double beyond the float's range has no float to stand for it.
    if (!ok || !std::isfinite(typed) || std::fabs(typed) > std::numeric_limits<float>::max()) {
        MarkField(edit, InvalidFieldColor);
        ++*errors;
        return 0.0f;
    }
    return static_cast<float>(typed);
}

QString StripNonPrintable(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        char32_t code = text[i].unicode();
        qsizetype units = 1;
        // A character beyond 16 bits takes two units, which must be classified and kept together;
        // either half alone would count as a surrogate and be dropped.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        switch (QChar::category(code)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate: // half of a pair that is not there
        // Blanks inside the text go too: "A 1" becomes "A1".
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            break;
        default:
            kept.append(text.mid(i, units));
        }
        i += units;
    }
    return kept;
}

} // namespace zorva
