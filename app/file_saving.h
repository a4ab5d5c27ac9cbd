#pragma once

#include <QString>

#include <optional>

#include "analysis/dates.h"
#include "analysis/figures_xlsx.h"
#include "text/text_types.h"

class QImage;
class QWidget;

namespace trevolan::app {

// Saving what a window shows: Qt's own save dialog, the same everywhere and
// one that tests can drive, then the file written whole or not at all.

struct SavePlace {
    std::optional<QString> folder;    // where the dialog starts; documentsFolder() when not given
    std::optional<QString> fileName;  // the name it suggests there; none when not given
};

// The file chosen in a save dialog over `parent`; empty when the user cancels.
QString askSavePath(QWidget* parent, const QString& caption, const QString& filter, const QString& suffix,
                    const SavePlace& place = {});

// The user's pictures folder when it exists, else the home folder.
QString picturesFolder();
// The user's documents folder when it exists, else the home folder.
QString documentsFolder();

// Today on the local clock, for the day in a suggested name.
analysis::CalendarDate localToday();

// Tells the user in a box that the file was not saved, and why.
void sayNotSaved(const QString& path, const text::Text& reason);

// Writes the bytes over the file, or tells the user in a box why not.
void writeFileOrSay(const QString& path, const text::Text& bytes);

// "导出 CSV…": asks for a .csv file, where `place` says, and writes the text there.
void exportCsvFile(QWidget* parent, const text::Text& csv, const SavePlace& place = {});

// "导出 Excel…": asks for a .xlsx file, where `place` says, and writes the
// workbook there, or tells the user why it could not be made.
void exportXlsxFile(QWidget* parent, const analysis::Workbook& workbook, const SavePlace& place = {});

// "保存图片…": asks for a .png file and writes `shown` there as it is on the
// screen, at its size.
void saveWidgetImage(QWidget* parent, QWidget* shown);

// Writes the picture as PNG over the file, or says why not.
void writePngOrSay(const QString& path, const QImage& image);

}  // namespace trevolan::app
