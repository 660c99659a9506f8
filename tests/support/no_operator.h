// An operator who never answers the prompt for an absolute URL: for suites that serve requests
// without a person at the desk.
#pragma once

#include <string>

#include "fetch/url_resolver.h"

namespace lumaret::support {

class NoOperator : public OperatorPrompt {
 public:
  std::string AskAbsoluteUrl() override { return ""; }
};

}  // namespace lumaret::support
