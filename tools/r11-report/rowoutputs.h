#pragma once
// The rows of a run leaving as files: the CSV and the workbook (.xlsx), both
// from the one read of the rows. Without pages the rows pass straight from
// the query into them, keeping none; with pages they are written from the
// run's rows, read once for the pages too.
#include "common/outputfiles.h"

namespace r11::tools {

class HeadlessReport;
struct ReportOptions;

struct RowOutputs {
    OutputFiles &files;
    int csv = -1; // an output of files, or -1: not asked
    int xlsx = -1;
};

// Reads the rows into the outputs, keeping none. Throws r11::Error.
void streamRows(HeadlessReport &report, const ReportOptions &options, const RowOutputs &outputs);
// Writes the rows of an opened run into the outputs. Throws r11::Error.
void writeRunRows(HeadlessReport &report, const ReportOptions &options, const RowOutputs &outputs);

} // namespace r11::tools
