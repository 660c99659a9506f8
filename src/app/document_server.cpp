#include "app/document_server.h"

namespace lumaret {

std::unique_ptr<DocumentServer> MakeDocumentServer(ServerParts parts) {
  return std::make_unique<Pipeline>(parts.framer, parts.line, parts.log, parts.resolver,
                                    parts.runner, parts.clock, std::move(parts.settings));
}

}  // namespace lumaret
