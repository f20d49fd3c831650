/*
 * Checks which chosen files count as part of a project and what the image section shows for a
 * target. The path tests work on real directories and symbolic links, because the result depends
 * on where a link leads and not just on the text of the path. An accepted file yields its path
 * relative to the project folder, and a refused one yields an empty optional. The layout tests
 * need no files and compare the rows, button and notice derived from a target.
 */
#include "Plivar/Services/Inspector/ImageEditingSectionModel.hpp"

#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace plivar {
namespace {

namespace I = ImageEditingSectionModel;

// A project folder "site" with public/hero.png, a sibling "site-old" whose
// name begins with the project's, and links from inside the project to a
// file inside and to one outside.
class ProjectImagePathTest : public ::testing::Test {
protected:
    // Runs before each test on a fresh fixture object, so the links never exist already when they
    // are created.
    void SetUp() override
    {
        namespace fs = std::filesystem;
        fs::create_directories(temp.filePath("site/public"));
        fs::create_directories(temp.filePath("site-old"));
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a link or a test uses it.
        std::ofstream(temp.filePath("site/public/hero.png")) << "png";
        std::ofstream(temp.filePath("site-old/a.png")) << "png";
        // Its own path lies inside the project while its target lies in "site-old", so a check on
        // the text alone would accept it.
        fs::create_symlink(temp.filePath("site-old/a.png"), temp.filePath("site/public/escape.png"));
        // The relative target is resolved from the link's own folder, so it leads to
        // public/hero.png inside the project.
        fs::create_symlink("hero.png", temp.filePath("site/public/alias.png"));
        fs::create_directory_symlink(temp.filePath("site"), temp.filePath("site-link"));
    }

    std::string site() const { return temp.filePath("site"); }

    TempDirectory temp;
};

TEST_F(ProjectImagePathTest, InsideTheProjectGivesTheRelativePath)
{
    const auto hero = temp.filePath("site/public/hero.png");
    EXPECT_EQ(I::projectRelativeImagePath(site(), hero), "public/hero.png");
    // The folder as written by the user: trailing slash, "." and "..".
    EXPECT_EQ(I::projectRelativeImagePath(site() + "/", hero), "public/hero.png");
    // Reduces to the project folder itself, since ".." cancels "public"; the result must not
    // depend on how the folder was spelled.
    EXPECT_EQ(I::projectRelativeImagePath(site() + "/./public/..", hero), "public/hero.png");
    EXPECT_EQ(I::projectRelativeImagePath(site(), temp.filePath("site/public/../public/hero.png")),
              "public/hero.png");
    // A link that stays inside keeps the name the user chose.
    EXPECT_EQ(I::projectRelativeImagePath(site(), temp.filePath("site/public/alias.png")), "public/alias.png");
    // A project opened through a link, the file named by its real path.
    EXPECT_EQ(I::projectRelativeImagePath(temp.filePath("site-link"), hero), "public/hero.png");
}

TEST_F(ProjectImagePathTest, OutsideTheProjectIsRefused)
{
    struct Case {
        const char* name;
        std::optional<std::string> projectDir;
        std::string chosen;
    };
    // A plain string prefix test would let "site-old/a.png" through, as its path begins with that
    // of "site"; the comparison has to stop at whole path components. Relative paths are refused
    // on either side, and so is the project folder itself, which names no file within it.
    const Case cases[] = {
        { "no project folder", std::nullopt, temp.filePath("site/public/hero.png") },
        { "sibling whose name begins with the project's", site(), temp.filePath("site-old/a.png") },
        { "dot-dot out of the project", site(), temp.filePath("site/../site-old/a.png") },
        { "link inside pointing outside", site(), temp.filePath("site/public/escape.png") },
        { "the project folder itself", site(), site() },
        { "a relative choice", site(), "public/hero.png" },
        { "a relative project folder", "site", temp.filePath("site/public/hero.png") },
        { "a project folder that does not exist", temp.filePath("gone"), temp.filePath("gone/a.png") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(I::projectRelativeImagePath(c.projectDir, c.chosen), std::nullopt) << c.name;
}

TEST(ImageEditingSectionModelTest, ContentTypesAreTheKnownImageTypes)
{
    const auto types = I::supportedImageContentTypes();
    // Must hold before front() is called, which is undefined on an empty list.
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front(), "image/png");
    // "jpg" and "jpeg" are one type, listed once.
    EXPECT_EQ(std::count(types.begin(), types.end(), "image/jpeg"), 1);
    for (const auto& type : types)
        EXPECT_TRUE(type.starts_with("image/")) << type;
}

TEST(ImageEditingSectionModelTest, LayoutRows)
{
    const auto editable = I::layout(ImageEditTarget {
        .kind = ImageEditTargetKind::supportedImport, .editable = true, .currentAssetPath = std::nullopt,
        .localName = std::nullopt, .reason = "ignored while editable" });
    // Whole layouts are compared, so the reason given above must leave no notice behind when the
    // target is editable.
    I::Layout buttonOnly;
    buttonOnly.showsChangeButton = true;
    EXPECT_EQ(editable, buttonOnly);

    const auto refused = I::layout(ImageEditTarget {
        .kind = ImageEditTargetKind::unsupportedImage, .editable = false, .currentAssetPath = "/img/a.png",
        .localName = "hero", .reason = "Remote image" });
    EXPECT_EQ(refused.currentAsset, "/img/a.png");
    EXPECT_EQ(refused.binding, "hero");
    EXPECT_FALSE(refused.showsChangeButton);
    // Stops the test here if there is no notice, since the lines below dereference it.
    ASSERT_TRUE(refused.notice);
    EXPECT_EQ(refused.notice->title, "Image Is Not Editable");
    EXPECT_EQ(refused.notice->detail, "Remote image");
    EXPECT_EQ(refused.notice->tone, EditorCapabilityTone::unsupported);

    // A literal source gets neither button nor notice, unlike the unsupported image above, whose
    // refusal is explained to the user.
    ImageEditTarget literal;
    literal.kind = ImageEditTargetKind::literalSource;
    const auto silent = I::layout(literal);
    EXPECT_FALSE(silent.showsChangeButton);
    EXPECT_FALSE(silent.notice);
}

} // namespace
} // namespace plivar
