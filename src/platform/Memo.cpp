#include "platform/Memo.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace zorva {

Memo::Memo(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // The excess is removed once the edit is complete, not while the document is changing.
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        m_lastPosition = position;
        m_lastAdded = added;
    });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const int added = std::exchange(m_lastAdded, 0);
        DropExcess(m_lastPosition, added);
    });
}

void Memo::SetMaxLength(int length)
{
    m_maxLength = length;
    const int excess = m_maxLength > 0 ? static_cast<int>(toPlainText().size()) - m_maxLength : 0;
    if (excess > 0) {
        QTextCursor cursor(document());
        cursor.setPosition(m_maxLength);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

void Memo::DropExcess(int position, int added)
{
    if (m_maxLength <= 0 || added <= 0)
        return;
    const int length = static_cast<int>(toPlainText().size());
    const int excess = length - m_maxLength;
    if (excess <= 0)
        return;
    // A replaced document reports its closing paragraph mark among the added characters.
    const int end = std::min(position + added, length);
    const int start = std::max(position, end - excess);
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

} // namespace zorva
