// The one place that chooses what serves a document request.
#pragma once

#include <memory>

#include "common/clock.h"
#include "common/operator_log.h"
#include "process/process_runner.h"
#include "fetch/url_resolver.h"
#include "link/frame.h"
#include "link/request_intake.h"
#include "link/serial_line.h"
#include "pipeline/send_doc.h"

namespace lumaret {

struct ServerParts {
  Framer& framer;
  SerialLine& line;
  OperatorLog& log;
  UrlResolver& resolver;
  ProcessRunner& runner;
  Clock& clock;
  PipelineSettings settings;
};

std::unique_ptr<DocumentServer> MakeDocumentServer(ServerParts parts);

}  // namespace lumaret
