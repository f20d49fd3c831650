#pragma once
// The banner at the top of the canvas area that tells the user how an
// operation went: a title, one explanatory sentence, a tone (its colour and
// symbol) and at most one button. Every subsystem reports outcomes in the
// window with this one record, through the window UI store.
//
// Compared field by field, texts exactly, the action and its payload
// included. Performing the action is the root object's job: the banner view
// hands it the action's kind.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace plivar {

struct OperationFeedback {
    enum class Tone {
        success,
        info,
        warning,
    };

    struct Action {
        // Opens a file of the project (a project-relative or absolute path) in
        // the external editor at a 1-based line and column.
        struct OpenFile {
            std::string file;
            std::int64_t line = 1;
            std::int64_t column = 1;
            bool operator==(const OpenFile&) const = default;
        };
        // Opens a URL with the system's default handler.
        struct OpenURL {
            std::string url;
            bool operator==(const OpenURL&) const = default;
        };
        // Opens the settings window.
        struct OpenSettings {
            bool operator==(const OpenSettings&) const = default;
        };
        // Drops the edit the engine refused for good, so saving goes on.
        struct DiscardFailedEdit {
            bool operator==(const DiscardFailedEdit&) const = default;
        };
        // Ends a close, open or quit waiting on the engine to save, dropping
        // the edits not yet saved.
        struct DiscardUnsavedEdits {
            bool operator==(const DiscardUnsavedEdits&) const = default;
        };
        // Starts the project's engine again after it was lost.
        struct RestartEngine {
            bool operator==(const RestartEngine&) const = default;
        };
        // Asks the engine to start the project's development server again.
        struct RestartDevServer {
            bool operator==(const RestartDevServer&) const = default;
        };
        // Loads the preview page at `url` again.
        struct ReloadPreview {
            std::string url;
            bool operator==(const ReloadPreview&) const = default;
        };
        // Closes the open project.
        struct CloseProject {
            bool operator==(const CloseProject&) const = default;
        };
        // Asks for another project folder to open (as File > Open… does).
        struct OpenAnotherProject {
            bool operator==(const OpenAnotherProject&) const = default;
        };
        // Edits of the selection go to the selected instance again, not to
        // its component's definition.
        struct SwitchToInstanceScope {
            bool operator==(const SwitchToInstanceScope&) const = default;
        };
        using Kind = std::variant<OpenFile, OpenURL, OpenSettings, DiscardFailedEdit, DiscardUnsavedEdits, RestartEngine,
                                  RestartDevServer, ReloadPreview, CloseProject, OpenAnotherProject, SwitchToInstanceScope>;

        std::string title; // the button's label, e.g. "Open in Editor"
        Kind kind;

        bool operator==(const Action&) const = default;
    };

    std::string title;   // the headline, e.g. "Class Editing Isn't Available Here"
    std::string message; // the sentence under it
    Tone tone = Tone::info;
    std::optional<Action> action;
    // Raw text for those who want it (the last lines of a log), folded under
    // the message.
    std::optional<std::string> details;
    // A second, lesser button after `action` (open the log a failure came from).
    std::optional<Action> secondaryAction;

    bool operator==(const OperationFeedback&) const = default;
};

} // namespace plivar
