// One compress run: checks, contracts, presets, expansion, output rules, the dry run, the
// compress request and the job's events, ending in the Report.
#pragma once

#include <asio/awaitable.hpp>

#include "base/cancel_signal.h"
#include "base/clock.h"
#include "client/app_access.h"
#include "base/error.h"
#include "base/job_events.h"
#include "job/options.h"
#include "output/report.h"

namespace vellamora {

// The whole run. The sink may be null (no events at all); the signal is looked at only while
// the job's events are followed. `clock` (default: the steady clock) times every wait.
asio::awaitable<Result<Report>> run_compress_job(JobOptions options, ProgressSink* sink, CancelReceiver cancel,
                                                 Clock* clock = nullptr, AppAccess* access = nullptr);

Status check_inputs(const JobOptions& options);

}  // namespace vellamora
