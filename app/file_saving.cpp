#include "app/file_saving.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QStandardPaths>
#include <QWidget>

#include "app/browser/utf8_qstring.h"
#include "platform/file_placement.h"

namespace trevolan::app {

QString askSavePath(QWidget* parent, const QString& caption, const QString& filter, const QString& suffix,
                    const SavePlace& place) {
    QFileDialog dialog(parent, caption, place.folder.value_or(documentsFolder()), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (place.fileName) {
        dialog.selectFile(*place.fileName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

namespace {

// A folder of the user's that QStandardPaths names, when it exists; the home
// folder otherwise, since the dialog would show a missing one's name in the
// name box.
QString existingOrHome(QStandardPaths::StandardLocation location) {
    const QString folder = QStandardPaths::writableLocation(location);
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

}  // namespace

QString picturesFolder() {
    return existingOrHome(QStandardPaths::PicturesLocation);
}

QString documentsFolder() {
    return existingOrHome(QStandardPaths::DocumentsLocation);
}

analysis::CalendarDate localToday() {
    const QDate today = QDate::currentDate();
    return std::chrono::year{today.year()} / today.month() / today.day();
}

void sayNotSaved(const QString& path, const text::Text& reason) {
    // Like every box of the program, modal and without an owner window.
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8("信息："),
                    QString::fromUtf8("无法保存文件 ") + path + QStringLiteral("\n") + browser::fromUtf8(reason));
    box.exec();
}

void writeFileOrSay(const QString& path, const text::Text& bytes) {
    const platform::FileResult written = platform::replaceFile(path.toStdString(), bytes);
    if (!written.ok()) {
        sayNotSaved(path, written.message());
    }
}

void exportCsvFile(QWidget* parent, const text::Text& csv, const SavePlace& place) {
    const QString path =
        askSavePath(parent, QString::fromUtf8("导出 CSV"), QString::fromUtf8("CSV 文件 (*.csv)"), "csv", place);
    if (!path.isEmpty()) {
        writeFileOrSay(path, csv);
    }
}

void exportXlsxFile(QWidget* parent, const analysis::Workbook& workbook, const SavePlace& place) {
    const QString path =
        askSavePath(parent, QString::fromUtf8("导出 Excel"), QString::fromUtf8("Excel 工作簿 (*.xlsx)"), "xlsx", place);
    if (path.isEmpty()) {
        return;
    }
    if (!workbook.ok()) {
        sayNotSaved(path, workbook.error);
        return;
    }
    writeFileOrSay(path, workbook.bytes);
}

void saveWidgetImage(QWidget* parent, QWidget* shown) {
    const QString path =
        askSavePath(parent, QString::fromUtf8("保存图片"), QString::fromUtf8("PNG 图片 (*.png)"), "png");
    if (path.isEmpty()) {
        return;
    }
    writePngOrSay(path, shown->grab().toImage());
}

void writePngOrSay(const QString& path, const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    writeFileOrSay(path, png.toStdString());
}

}  // namespace trevolan::app
