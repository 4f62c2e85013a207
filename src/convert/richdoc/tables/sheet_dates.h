// Date cells as a person reads them in a table: ISO 8601 text, not the serial number a
// spreadsheet stores.
#pragma once

#include <string>

namespace qv::convert::richdoc {

// "2026-02-02", "2026-02-02T13:45:00", or "13:45:00" for a time of day alone (a serial
// below 1). `epoch_1904`: the workbook counts days from 1904-01-01. A serial outside the
// years 1900-9999 stays its plain number.
std::string iso_date_text(double serial, bool epoch_1904);

}  // namespace qv::convert::richdoc
