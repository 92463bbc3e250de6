/*
 * Checks the ways a message request can be answered: from a script that records the calls, by a
 * sink when nobody is there, or by a real Qt message box. A scripted object is the current one
 * while it lives, so its scope in a test decides who answers; a sink goes before it until an empty
 * function is set. The real boxes block the caller, so a timer running in the box's event loop
 * inspects them and presses a button.
 */
#include "platform/Dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <iterator>
#include <utility>
#include <vector>

namespace zorva {
namespace {

TEST(ScriptedDialogs, RecordsCallsAndAnswersFromTheScriptThenTheDefault)
{
    ScriptedDialogs dialogs;
    QWidget owner;
    dialogs.Answer(DialogResult::No);
    dialogs.Answer(DialogResult::Yes);
    dialogs.SetDefault(DialogResult::Cancel);

    EXPECT_EQ(ShowMessage(QStringLiteral("Czy na pewno zakończyć działanie programu?"),
                          QStringLiteral("Zakończ program"), DialogButtons::YesNo, DialogIcon::Question, &owner),
              DialogResult::No);
    EXPECT_EQ(ShowMessage(QStringLiteral("Drugie?"), QStringLiteral("Pytanie"), DialogButtons::YesNo), DialogResult::Yes);
    // The queue is used up by now, so the default answers. It is Cancel although the box offers
    // only OK: a scripted answer is not matched against the buttons.
    EXPECT_EQ(ShowMessage(QStringLiteral("Ten program jest już uruchomiony!")), DialogResult::Cancel);

    ASSERT_EQ(dialogs.Calls().size(), 3u);
    const DialogCall &question = dialogs.Calls()[0];
    EXPECT_EQ(question.text, u"Czy na pewno zakończyć działanie programu?");
    EXPECT_EQ(question.caption, u"Zakończ program");
    EXPECT_EQ(question.buttons, DialogButtons::YesNo);
    EXPECT_EQ(question.icon, DialogIcon::Question);
    EXPECT_EQ(question.owner, &owner);
    const DialogCall &message = dialogs.Calls()[2];
    EXPECT_EQ(message.caption, QString());
    EXPECT_EQ(message.buttons, DialogButtons::Ok);
    EXPECT_EQ(message.icon, DialogIcon::None);
    EXPECT_EQ(message.owner, nullptr);

    dialogs.Clear();
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST(ScriptedDialogs, InstallsItselfForItsLifetimeAndPutsBackThePrevious)
{
    // Taken before any scripted object exists here. The cast at the end shows that it is not a
    // scripted one left installed by something else.
    Dialogs &real = Dialogs::Current();
    {
        ScriptedDialogs outer;
        EXPECT_EQ(&Dialogs::Current(), &outer);
        {
            ScriptedDialogs inner;
            EXPECT_EQ(&Dialogs::Current(), &inner);
        }
        EXPECT_EQ(&Dialogs::Current(), &outer);
    }
    EXPECT_EQ(&Dialogs::Current(), &real);
    EXPECT_EQ(dynamic_cast<ScriptedDialogs *>(&real), nullptr);
}

// Runs the real message box offscreen and hands it to the test's answer once it is up.
DialogResult ShowRealBox(const DialogCall &call, const std::function<void(QMessageBox &)> &answer)
{
    // Show() returns only when the box is closed, so the answer has to close it or the test hangs.
    // No scripted object or sink may be active, since the call would then be answered without a
    // box.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->isVisible()) {
                // Stopped before the answer runs, so that a later tick cannot hand over the same
                // box again if the answer lets events be processed.
                poll.stop();
                answer(*box);
                return;
            }
        }
    });
    poll.start();
    return Dialogs::Current().Show(call);
}

// Gives the numbers of the standard buttons, not their captions, so the result does not depend on
// the language. Sorting removes the order of the layout, which differs between desktops.
QStringList ButtonTexts(const QMessageBox &box)
{
    QStringList texts;
    for (QAbstractButton *button : box.buttons())
        texts.append(QString::number(box.standardButton(button)));
    texts.sort();
    return texts;
}

// A close nobody may answer: whatever is installed, each call goes to the sink and gets the
// answer of a box closed without a button, at once.
TEST(UnattendedDialogs, EachCallGoesToTheSinkAndGetsTheWayOut)
{
    ScriptedDialogs installed;
    // Yes is not among the answers expected from the sink, so a call that wrongly landed here
    // would show.
    installed.SetDefault(DialogResult::Yes);
    std::vector<DialogCall> sunk;
    // The sink refers to the local vector and stays in force beyond this statement, so it must be
    // removed before the vector ends.
    Dialogs::Unattended([&sunk](const DialogCall &call) { sunk.push_back(call); });
    // Closing without a button means Cancel where it is offered, No for a plain yes/no question,
    // and OK when that is the only button.
    const std::pair<DialogButtons, DialogResult> cases[] = {{DialogButtons::Ok, DialogResult::Ok},
                                                            {DialogButtons::YesNo, DialogResult::No},
                                                            {DialogButtons::OkCancel, DialogResult::Cancel},
                                                            {DialogButtons::YesNoCancel, DialogResult::Cancel}};
    for (const auto &[buttons, answer] : cases)
        EXPECT_EQ(ShowMessage(QStringLiteral("Unable to write to config.ini"), QString(), buttons), answer);
    // A Dialogs installed meanwhile is passed over as well.
    {
        ScriptedDialogs inner;
        EXPECT_EQ(ShowMessage(QStringLiteral("Czy na pewno?"), QStringLiteral("Pytanie"), DialogButtons::YesNo,
                              DialogIcon::Question),
                  DialogResult::No);
        EXPECT_TRUE(inner.Calls().empty());
    }
    // Comes before the ASSERT below, which can leave the test early and would otherwise leave a
    // sink pointing to a dead vector.
    Dialogs::Unattended({});

    EXPECT_TRUE(installed.Calls().empty());
    // Four cases and the one call made under the inner object.
    ASSERT_EQ(sunk.size(), std::size(cases) + 1);
    EXPECT_EQ(sunk.front().text, QStringLiteral("Unable to write to config.ini"));
    EXPECT_EQ(sunk.back().caption, QStringLiteral("Pytanie"));
    // With the sink gone the installed object answers again, and this is the first call it
    // records.
    EXPECT_EQ(ShowMessage(QStringLiteral("Again")), DialogResult::Yes);
    EXPECT_EQ(installed.Calls().size(), 1u);
}

TEST(RealDialogs, ShowsAMessageBoxWithTheCallsTextCaptionIconButtonsAndOwner)
{
    QWidget owner;
    // The tags are there for the plain text check: they must appear as typed and not turn the
    // words bold.
    const DialogCall call{QStringLiteral("<b>Ten program</b> jest już uruchomiony!"), QStringLiteral("ZORVA"),
                          DialogButtons::YesNo, DialogIcon::Warning, &owner};
    const DialogResult result = ShowRealBox(call, [&](QMessageBox &box) {
        EXPECT_EQ(box.text(), call.text);
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        EXPECT_EQ(box.windowTitle(), call.caption);
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        EXPECT_EQ(box.parentWidget(), &owner);
        // The sort in ButtonTexts is by text: Yes is "16384" and No is "65536", so this list is
        // already in its order.
        EXPECT_EQ(ButtonTexts(box), QStringList({QString::number(QMessageBox::Yes), QString::number(QMessageBox::No)}));
        box.button(QMessageBox::No)->click();
    });
    EXPECT_EQ(result, DialogResult::No);
}

TEST(RealDialogs, StandardButtonsReadAsOnAPolishDesktop)
{
    // Has to succeed before the first box is made, as the captions compared below come from it.
    ASSERT_TRUE(InstallPolishStandardTexts());
    const struct {
        DialogButtons buttons;
        // The ampersand marks the shortcut letter and is part of the caption, so it has to be in
        // the expected text.
        QStringList texts;
    } cases[] = {
        {DialogButtons::YesNo, {"&Tak", "&Nie"}},
        {DialogButtons::OkCancel, {"OK", "Anuluj"}},
    };
    for (const auto &c : cases) {
        const DialogCall call{QStringLiteral("Pytanie"), QStringLiteral("ZORVA"), c.buttons, DialogIcon::Question};
        ShowRealBox(call, [&](QMessageBox &box) {
            QStringList texts;
            for (QAbstractButton *button : box.buttons())
                texts.append(button->text());
            for (const QString &text : c.texts)
                EXPECT_TRUE(texts.contains(text)) << text.toStdString() << " in " << texts.join('|').toStdString();
            // Any button will do, since only the captions matter here and the result is dropped.
            box.buttons().first()->click();
        });
    }
}

// One box to show: what is asked for, the Qt icon it must carry, how it is closed and the answer
// that must come back.
struct AnswerCase {
    DialogButtons buttons;
    DialogIcon icon;
    QMessageBox::Icon boxIcon;
    QMessageBox::StandardButton click; // NoButton: Escape
    DialogResult expected;
};

TEST(RealDialogs, EachButtonAndEscapeGiveTheirAnswer)
{
    const AnswerCase cases[] = {
        {DialogButtons::Ok, DialogIcon::Information, QMessageBox::Information, QMessageBox::Ok, DialogResult::Ok},
        {DialogButtons::Ok, DialogIcon::None, QMessageBox::NoIcon, QMessageBox::NoButton, DialogResult::Ok},
        {DialogButtons::YesNo, DialogIcon::Question, QMessageBox::Question, QMessageBox::Yes, DialogResult::Yes},
        {DialogButtons::YesNo, DialogIcon::Question, QMessageBox::Question, QMessageBox::NoButton, DialogResult::No},
        {DialogButtons::OkCancel, DialogIcon::Error, QMessageBox::Critical, QMessageBox::Cancel, DialogResult::Cancel},
        {DialogButtons::OkCancel, DialogIcon::Error, QMessageBox::Critical, QMessageBox::NoButton, DialogResult::Cancel},
        {DialogButtons::YesNoCancel, DialogIcon::Warning, QMessageBox::Warning, QMessageBox::No, DialogResult::No},
        {DialogButtons::YesNoCancel, DialogIcon::Warning, QMessageBox::Warning, QMessageBox::NoButton,
         DialogResult::Cancel},
    };
    for (const AnswerCase &c : cases) {
        // Names the failing case by one number: the button set times 100 plus the button clicked,
        // with nothing added for Escape because NoButton is 0.
        SCOPED_TRACE(int(c.buttons) * 100 + int(c.click));
        const DialogCall call{QStringLiteral("Tekst"), QStringLiteral("Tytuł"), c.buttons, c.icon, nullptr};
        const DialogResult result = ShowRealBox(call, [&](QMessageBox &box) {
            EXPECT_EQ(box.icon(), c.boxIcon);
            if (c.click == QMessageBox::NoButton) {
                // The event may live on the stack because sendEvent delivers it before returning
                // and does not take ownership. Sent straight to the box, it does not depend on
                // which window has the focus.
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&box, &escape);
            } else {
                box.button(c.click)->click();
            }
        });
        EXPECT_EQ(result, c.expected);
    }
}

TEST(RealDialogs, AnEmptyCaptionShowsTheProgramsName)
{
    // This setting belongs to the whole process and stays for the tests that run after this one.
    QApplication::setApplicationDisplayName(QStringLiteral("ZORVA"));
    // Only text and an empty caption are given; the click on OK relies on the default button set
    // having that button.
    ShowRealBox(DialogCall{QStringLiteral("x"), QString()}, [](QMessageBox &box) {
        EXPECT_EQ(box.windowTitle(), u"ZORVA");
        box.button(QMessageBox::Ok)->click();
    });
}

} // namespace
} // namespace zorva
