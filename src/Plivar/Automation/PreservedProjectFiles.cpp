/*
 * Keeps the original bytes of project files both in memory and in an on-disk journal, and writes
 * them back from either. Preserving reads a file, journals it and only then adds it to the map, so
 * a throw on the way leaves the map without it. Restoring works from the map; recovery has just
 * the journal and rebuilds such a map from it, and both share one write-back. The journal is
 * removed only after a pass without failures, so a later run can try again.
 */
#include "Plivar/Automation/PreservedProjectFiles.hpp"

#include "Plivar/Automation/Phase3ScenarioReport.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/Json.hpp"
#include "Support/Paths.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <memory>
#include <system_error>

namespace plivar {

namespace {

struct GFreeDeleter {
    void operator()(void* pointer) const { g_free(pointer); }
};
using OwnedText = std::unique_ptr<char, GFreeDeleter>;

std::string base64(const std::string& bytes)
{
    // File contents may be any bytes, while a JSON string must be valid UTF-8, hence the ASCII
    // encoding. GLib allocates the text, and the owner frees it after the copy.
    const OwnedText encoded(g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
    return encoded.get();
}

std::string fromBase64(const std::string& text)
{
    gsize length = 0;
    const std::unique_ptr<guchar, GFreeDeleter> decoded(g_base64_decode(text.c_str(), &length));
    // The length comes from the decoder and not from a search for a NUL, so zero bytes inside a
    // file survive.
    return std::string(reinterpret_cast<const char*>(decoded.get()), length);
}

// One entry per path, named by the path's digest, so preserving is idempotent
// and no project path ever becomes a file name.
std::string entryPath(const std::string& directory, const std::string& relativePath)
{
    // With -1 GLib measures the path up to its terminating NUL.
    const OwnedText digest(g_compute_checksum_for_string(G_CHECKSUM_SHA256, relativePath.c_str(), -1));
    return directory + "/" + digest.get() + ".json";
}

void makeFolder(const std::string& path, int mode)
{
    // A folder that already exists counts as success.
    if (g_mkdir_with_parents(path.c_str(), mode) != 0)
        throw std::system_error(errno, std::generic_category(), "Could not create " + path);
}

std::string confined(const std::string& projectPath, const std::string& relativePath)
{
    auto resolved = resolvedWithinRoot(projectPath, relativePath);
    if (!resolved)
        throw Phase3AutomationError::unexpectedState(relativePath + " is outside the project");
    return *resolved;
}

std::string parentFolder(const std::string& path)
{
    const OwnedText parent(g_path_get_dirname(path.c_str()));
    return parent.get();
}

void removeJournal(const std::string& directory)
{
    if (GDir* folder = g_dir_open(directory.c_str(), 0, nullptr)) {
        // Only direct entries are removed, and g_rmdir below succeeds just on an empty folder. The
        // results are ignored, so a leftover stays without an error.
        while (const char* name = g_dir_read_name(folder))
            g_remove((directory + "/" + name).c_str());
        g_dir_close(folder);
    }
    g_rmdir(directory.c_str());
}

// Writes the files back in path order; one note per failure.
std::vector<std::string> writeBack(const std::string& projectPath, const std::map<std::string, std::string>& files)
{
    std::vector<std::string> notes;
    for (const auto& [relativePath, bytes] : files) {
        // The try block sits inside the loop, so one file that fails does not keep the others from
        // being written back.
        try {
            const std::string path = confined(projectPath, relativePath);
            makeFolder(parentFolder(path), 0755);
            writeFileAtomically(path, bytes);
        } catch (const std::exception& error) {
            notes.push_back("Failed to restore " + relativePath + ": " + error.what());
        }
    }
    return notes;
}

} // namespace

PreservedProjectFiles::PreservedProjectFiles(std::string projectPath)
    : projectPath_(std::move(projectPath))
{
}

std::string PreservedProjectFiles::journalDirectory(const std::string& projectPath)
{
    return projectPath + "/.plivar/automation-journal";
}

void PreservedProjectFiles::preserve(const std::string& relativePath)
{
    // A second read could take the run's own changes for the original contents.
    if (files_.contains(relativePath))
        return;
    std::string bytes = readTextFile(confined(projectPath_, relativePath));

    const std::string directory = journalDirectory(projectPath_);
    // The mode also applies to parents created on the way, so a `.plivar` folder made here gets
    // 0700 too.
    makeFolder(directory, 0700);
    // An older folder keeps the mode it was made with.
    g_chmod(directory.c_str(), 0700);
    const std::string entry = entryPath(directory, relativePath);
    writeFileAtomically(entry, Json { { "path", relativePath }, { "contents", base64(bytes) } }.dump());
    g_chmod(entry.c_str(), 0600);

    files_.emplace(relativePath, std::move(bytes));
}

std::vector<std::string> PreservedProjectFiles::restore()
{
    auto notes = writeBack(projectPath_, files_);
    // With an empty map the journal is left alone, since this object has put nothing back.
    if (notes.empty() && !files_.empty())
        removeJournal(journalDirectory(projectPath_));
    return notes;
}

std::vector<std::string> PreservedProjectFiles::restoreKeepingJournal()
{
    return writeBack(projectPath_, files_);
}

std::vector<std::string> PreservedProjectFiles::recoverInterruptedRun(const std::string& projectPath)
{
    const std::string directory = journalDirectory(projectPath);
    // A journal folder that is missing and one that cannot be opened both end here, without a
    // note.
    GDir* folder = g_dir_open(directory.c_str(), 0, nullptr);
    if (!folder)
        return {};
    std::map<std::string, std::string> files;
    std::vector<std::string> unreadable;
    while (const char* name = g_dir_read_name(folder)) {
        const std::string entry = directory + "/" + name;
        try {
            const Json json = parseJsonText(readTextFile(entry));
            // The path is read from the entry because the file name is only a digest, which cannot
            // be turned back into a path.
            files[required<std::string>(json, "path")] = fromBase64(required<std::string>(json, "contents"));
        } catch (const std::exception& error) {
            unreadable.push_back("Failed to read journal entry " + std::string(name) + ": " + error.what());
        }
    }
    g_dir_close(folder);

    std::vector<std::string> notes;
    if (!files.empty()) {
        std::string paths;
        for (const auto& [relativePath, bytes] : files)
            paths += (paths.empty() ? "" : ", ") + relativePath;
        // The list names what the journal held and is built before writing; a file that then
        // cannot be written also gets its own note further down.
        notes.push_back("Restored files left by an interrupted run: " + paths);
    }
    auto failures = writeBack(projectPath, files);
    notes.insert(notes.end(), unreadable.begin(), unreadable.end());
    notes.insert(notes.end(), failures.begin(), failures.end());
    // A single unreadable entry keeps the whole journal, so the next recovery writes the readable
    // files back again.
    if (failures.empty() && unreadable.empty())
        removeJournal(directory);
    return notes;
}

} // namespace plivar
