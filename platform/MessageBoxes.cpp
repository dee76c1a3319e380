#include "platform/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace qv {
namespace {

void showMessageBox(const MessageRecord& record)
{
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
    box.exec();
}

bool askWithMessageBox(const MessageRecord& record, bool defaultYes)
{
    QMessageBox box(QMessageBox::Question, record.caption, record.text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

void installMessageBoxes()
{
    setMessagePresenter(showMessageBox);
    setQuestionPresenter(askWithMessageBox);
}

} // namespace qv
