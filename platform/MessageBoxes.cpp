/*
 * Shows message records and yes/no questions as Qt boxes, reached through the two presenter hooks
 * set at the end; each call blocks in exec() until the user answers.
 */
#include "platform/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace qv {
namespace {

void showMessageBox(const MessageRecord& record)
{
    // The switch has no default, so this value also covers a kind outside the listed ones.
    QMessageBox::Icon icon = QMessageBox::Critical;
    switch (record.kind) {
    case MessageKind::Confirmation:
        icon = QMessageBox::Information;
        break;
    case MessageKind::Plain:
        icon = QMessageBox::NoIcon;
        break;
    case MessageKind::Question:
        icon = QMessageBox::Question;
        break;
    case MessageKind::Refusal:
    case MessageKind::ErrorReport:
    case MessageKind::ApplicationError:
        icon = QMessageBox::Critical;
        break;
    }
    QMessageBox box(icon, record.caption, record.text, QMessageBox::Ok, QApplication::activeWindow());
    if (!record.detail.isEmpty()) {
        // The details button exists only once the detailed text is set, so the renaming has to
        // follow it.
        box.setDetailedText(record.detail);
        // The details button is the one of the action role; its text in Spanish whatever translations loaded.
        for (QAbstractButton* b : box.buttons())
            if (box.buttonRole(b) == QMessageBox::ActionRole)
                b->setText(QStringLiteral("Mostrar detalles…"));
    }
    box.exec();
}

bool askWithMessageBox(const MessageRecord& record, bool defaultYes)
{
    QMessageBox box(QMessageBox::Question, record.caption, record.text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
    // Escape or closing the box counts as No, even when Yes is the default button.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

// Must run before the first message that should appear as a box.
void installMessageBoxes()
{
    setMessagePresenter(showMessageBox);
    setQuestionPresenter(askWithMessageBox);
}

} // namespace qv
