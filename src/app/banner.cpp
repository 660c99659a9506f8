#include "app/operator_front.h"

namespace lumaret {

namespace {
constexpr char kProduct[] = "Lumaret beta 2 by ";
constexpr char kCredit[] = "the Lumaret developers";
constexpr char kReleased[] = "Released on ";
constexpr char kReleaseDate[] = "22 December 2026";
}  // namespace

std::string Banner(std::string_view home) {
  return std::string(kProduct) + kCredit + "\r\n" + kReleased + kReleaseDate + "\r\n" +
         std::string(home);
}

}  // namespace lumaret
