#include "app/qt_message_boxes.h"

#include <QMessageBox>

namespace trevolan::app {

void QtMessageBoxes::show(const update::MessageBoxText& box) {
    const QMessageBox::Icon icon =
        box.icon == update::MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon;
    // Plain text: a notice from the server is never read as markup.
    QMessageBox message(icon, QString::fromStdString(box.caption), QString::fromStdString(box.text), QMessageBox::Ok);
    message.setTextFormat(Qt::PlainText);
    message.exec();
}

}  // namespace trevolan::app
