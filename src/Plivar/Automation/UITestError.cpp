/*
 * Builds the error, copying the domain into its own string, so a caller's view need not outlive
 * the call.
 */
#include "Plivar/Automation/UITestError.hpp"

namespace plivar {

UITestError::UITestError(std::string_view domain, int code, const std::string& text)
    : std::runtime_error(text)
    , domain_(domain)
    , code_(code)
{
}

UITestError UITestError::timedOut(std::string_view what)
{
    return UITestError(launchDomain, 2, "Timed out waiting for " + std::string(what));
}

} // namespace plivar
