#include "app/operator_front.h"
#include "common/version.h"

namespace lumaret {

namespace {
constexpr char kProduct[] = "Lumaret ";
constexpr char kBy[] = " by ";
constexpr char kCredit[] = "the Lumaret developers";
constexpr char kReleased[] = "Released on ";
}  // namespace

std::string Banner(std::string_view home) {
  return std::string(kProduct) + kReleaseName + kBy + kCredit + "\r\n" + kReleased + kReleaseDate +
         "\r\n" + std::string(home);
}

}  // namespace lumaret
