/*
 * Converts a page snapshot between JSON and its struct, alone or nested in a bridge response.
 */
#include "PlivarAutomationSupport/UITestCanvasPageSnapshot.hpp"

namespace plivar {

void fromJson(const Json& json, UITestCanvasPageSnapshot& value)
{
    const ObjectReader reader(json);
    value.href = reader.optional<std::string>("href");
    value.pathname = reader.optional<std::string>("pathname");
    value.title = reader.optional<std::string>("title");
    value.headingText = reader.optional<std::string>("headingText");
    value.alertText = reader.optional<std::string>("alertText");
    // Required, so a result that lacks a flag fails to decode instead of passing for false, which
    // `hasPasswordLoginForm()` would report as a page without the form.
    value.hasEmailInput = reader.required<bool>("hasEmailInput");
    value.hasPasswordInput = reader.required<bool>("hasPasswordInput");
    value.hasLoginSubmit = reader.required<bool>("hasLoginSubmit");
}

Json toJson(const UITestCanvasPageSnapshot& value)
{
    // The flags are written even when false because `fromJson` insists on them; a snapshot with no
    // texts encodes as those three keys.
    return ObjectWriter()
        .set("href", value.href)
        .set("pathname", value.pathname)
        .set("title", value.title)
        .set("headingText", value.headingText)
        .set("alertText", value.alertText)
        .set("hasEmailInput", value.hasEmailInput)
        .set("hasPasswordInput", value.hasPasswordInput)
        .set("hasLoginSubmit", value.hasLoginSubmit)
        .take();
}

} // namespace plivar
