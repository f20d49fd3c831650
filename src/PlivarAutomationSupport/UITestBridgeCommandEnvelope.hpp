#pragma once
// One command an outside test driver writes into the UI-test bridge's
// request file, and the set of commands (this header holds
// `UITestBridgeCommandType` and `UITestBridgeCommandEnvelope`). The root
// object's command executor carries the command out; the answer is a
// `UITestBridgeResponseEnvelope`.
//
// `id` and `type` are required; a type outside the nine raw values (letter
// case counts) or a wrong JSON type under any key fails the whole command.
// Optional keys may be missing or null; unlisted keys are ignored.

#include "Support/Json.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plivar {

// What the executor does, which fields it reads and the time limit it uses
// when the command carries no `timeoutSeconds`:
//   snapshot        report the preview page                              -
//   login           sign in with email and password                      20 s
//   navigate        go to `path` and wait until it shows                 20 s
//   select          select the element matched by `labels`               -
//   clearTextColor  remove the selection's text colour                   6 s
//   applyTextColor  apply the text colour utility in `value`             6 s
//                   (both answer once the engine saved the class edit, or
//                   with why it did not: a refused save is no success)
//   click           click the element matched by `labels`, maybe settle  12 s
//   setText         set `value` into the field matched by `labels`       -
//   chooseOption    pick `optionLabels` in the control matched by labels 6 s
enum class UITestBridgeCommandType {
    snapshot,
    login,
    navigate,
    select,
    clearTextColor,
    applyTextColor,
    click,
    setText,
    chooseOption,
};

template <>
struct EnumStrings<UITestBridgeCommandType> {
    using T = UITestBridgeCommandType;
    static constexpr std::array entries {
        std::pair { T::snapshot, std::string_view("snapshot") },
        std::pair { T::login, std::string_view("login") },
        std::pair { T::navigate, std::string_view("navigate") },
        std::pair { T::select, std::string_view("select") },
        std::pair { T::clearTextColor, std::string_view("clearTextColor") },
        std::pair { T::applyTextColor, std::string_view("applyTextColor") },
        std::pair { T::click, std::string_view("click") },
        std::pair { T::setText, std::string_view("setText") },
        std::pair { T::chooseOption, std::string_view("chooseOption") },
    };
};

struct UITestBridgeCommandEnvelope {
    // Echoed in the response; every new command carries a new id.
    std::string id;
    UITestBridgeCommandType type = UITestBridgeCommandType::snapshot;
    std::optional<std::string> path {};
    std::optional<std::vector<std::string>> labels {};
    std::optional<std::string> value {};
    std::optional<std::vector<std::string>> optionLabels {};
    std::optional<std::string> email {};
    std::optional<std::string> password {};
    std::optional<bool> settlePreview {};
    std::optional<double> timeoutSeconds {};

    bool operator==(const UITestBridgeCommandEnvelope&) const = default;
};

void fromJson(const Json& json, UITestBridgeCommandEnvelope& value);
Json toJson(const UITestBridgeCommandEnvelope& value);

} // namespace plivar
