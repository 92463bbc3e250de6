#pragma once

// A multi-line text field with a length limit: typing stops at the limit and a pasted text is cut
// to what fits, as the fixed text fields of the records hold no more.

#include <QPlainTextEdit>

namespace zorva {

class Memo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Memo(QWidget *parent = nullptr);

    // 0: no limit. Counted in UTF-16 units, the unit the records count in. A longer text already
    // in the field is cut at its end.
    void SetMaxLength(int length);

private:
    // Removes what an edit added beyond the limit, from the end of the added text.
    void DropExcess(int position, int added);

    int m_maxLength = 0;
    int m_lastPosition = 0;
    int m_lastAdded = 0;
};

} // namespace zorva
