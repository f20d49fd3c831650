#pragma once
// Stands in for the root object behind the inspector: records every call as
// one line ("applyInspectorEdit flex gap-2", "swapSelectedIcon house", …),
// answers the icon catalogue from `catalog` (or throws `catalogError`) and
// the class check from `classCheckAnswer` once the test settles it, or else
// from `projectClasses` (none: the project cannot say).

#include "Plivar/Interfaces/InspectorEditing.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plivar {

class FakeInspectorEditing final : public InspectorEditing {
public:
    std::vector<std::string> calls;
    std::vector<std::string> appliedClassNames;
    IconCatalog catalog;
    std::optional<std::string> catalogError;
    int catalogLoads = 0;
    std::optional<std::vector<std::string>> projectClasses;
    // When set, every class check waits for this answer.
    std::optional<Completion<std::optional<bool>>> classCheckAnswer;

    // What the root object does with an edit of the selection besides
    // recording it (none: the element's classes stay as they were).
    std::function<void(const std::string&)> onApply;
    void applyInspectorEdit(const std::string& newClassName) override
    {
        appliedClassNames.push_back(newClassName);
        calls.push_back("applyInspectorEdit " + newClassName);
        if (onApply)
            onApply(newClassName);
    }
    // Edits of an element no longer selected, as "oid: class string".
    std::vector<std::string> classNamesAppliedTo;
    void applyInspectorEdit(const ClassEditSubject& subject, const std::string& newClassName) override
    {
        classNamesAppliedTo.push_back(subject.oid + ": " + newClassName);
        calls.push_back("applyInspectorEdit " + subject.oid + ": " + newClassName);
    }
    // Edits reported as not applied, as "oid: reason".
    std::vector<std::string> notApplied;
    void reportInspectorEditNotApplied(const ClassEditSubject& subject, const std::string& reason) override
    {
        notApplied.push_back(subject.oid + ": " + reason);
        calls.push_back("reportInspectorEditNotApplied " + subject.oid + ": " + reason);
    }
    void previewSelectedStyle(const std::string& property, const std::string& value) override
    {
        calls.push_back("previewSelectedStyle " + property + " " + value);
    }
    void endStylePreview() override { calls.push_back("endStylePreview"); }
    void swapSelectedImage(const std::string& relativePath) override
    {
        calls.push_back("swapSelectedImage " + relativePath);
    }
    void swapSelectedIcon(const std::string& iconName) override { calls.push_back("swapSelectedIcon " + iconName); }
    void revealDesignToken(const std::string& tokenID) override { calls.push_back("revealDesignToken " + tokenID); }
    void applyPromotedColorEdit(const std::string& tokenID, const std::string& value) override
    {
        calls.push_back("applyPromotedColorEdit " + tokenID + " " + value);
    }
    Task<IconCatalog> loadIconCatalog(IconProvider provider) override
    {
        ++catalogLoads;
        calls.push_back("loadIconCatalog " + std::string(toString(provider)));
        if (catalogError)
            throw std::runtime_error(*catalogError);
        co_return catalog;
    }
    Task<std::optional<bool>> projectKnowsClass(std::string utilityClass) override
    {
        calls.push_back("projectKnowsClass " + utilityClass);
        if (classCheckAnswer) {
            auto pending = *classCheckAnswer;
            co_return co_await pending;
        }
        if (!projectClasses)
            co_return std::nullopt;
        co_return std::find(projectClasses->begin(), projectClasses->end(), utilityClass) != projectClasses->end();
    }
};

} // namespace plivar
