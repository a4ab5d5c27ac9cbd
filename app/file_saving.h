#pragma once

#include <QString>

#include "analysis/figures_xlsx.h"
#include "text/text_types.h"

class QWidget;

namespace trevolan::app {

// Saving what a window shows: Qt's own save dialog, the same everywhere and
// one that tests can drive, then the file written whole or not at all.

// The file chosen in a save dialog over `parent` that starts in the documents
// folder; empty when the user cancels.
QString askSavePath(QWidget* parent, const QString& caption, const QString& filter, const QString& suffix);

// Writes the bytes over the file, or tells the user in a box why not.
void writeFileOrSay(const QString& path, const text::Text& bytes);

// "导出 CSV…": asks for a .csv file and writes the text there.
void exportCsvFile(QWidget* parent, const text::Text& csv);

// "导出 Excel…": asks for a .xlsx file and writes the workbook there, or
// tells the user why it could not be made.
void exportXlsxFile(QWidget* parent, const analysis::Workbook& workbook);

// "保存图片…": asks for a .png file and writes `shown` there as it is on the
// screen, at its size.
void saveWidgetImage(QWidget* parent, QWidget* shown);

}  // namespace trevolan::app
