#pragma once

#include "TrendRecordFile.h"

class MessageBoxService;
class frmTrend;

// A window of its own for a recorded run read at path: no port, no reading,
// the title naming the file. Deleted when closed. Null, with the reason in
// record.error, when the file cannot be read as a record.
frmTrend* OpenTrendReview(TrendRecord record, MessageBoxService& messages);
