/*
 * Converts bridge messages, and the element rectangles inside them, between JSON and records. One
 * flat record serves every message type: only `type` is required, so code that handles a message
 * must test the other fields before using them. The reading and writing functions spell the same
 * keys separately, so a field added or renamed in one must be changed in the other too. `rect`
 * goes through the rectangle functions here, `tree` and `origins` through the conversions of their
 * element types.
 */
#include "Plivar/Models/BridgeMessage.hpp"

namespace plivar {

// A rectangle has no partial form: all four numbers are required. They are assigned one by one, so
// a failure at "width" leaves `x` and `y` already replaced.
void fromJson(const Json& json, ElementRect& value)
{
    const ObjectReader reader(json);
    value.x = reader.required<double>("x");
    value.y = reader.required<double>("y");
    value.width = reader.required<double>("width");
    value.height = reader.required<double>("height");
}

Json toJson(const ElementRect& value)
{
    return ObjectWriter()
        .set("x", value.x)
        .set("y", value.y)
        .set("width", value.width)
        .set("height", value.height)
        .take();
}

// A full read assigns every field listed here, so a reused record keeps none of an earlier
// message's values in them. A read that fails midway leaves a mixture of old and new, and the
// record should then be dropped.
void fromJson(const Json& json, BridgeMessage& value)
{
    const ObjectReader reader(json);
    // Read first, so a message without a type fails before any field of `value` has changed.
    value.type = reader.required<std::string>("type");
    value.domId = reader.optional<std::string>("domId");
    value.oid = reader.optional<std::string>("oid");
    value.tagName = reader.optional<std::string>("tagName");
    // Optional as a whole, but once present it must hold all four of its numbers.
    value.rect = reader.optional<ElementRect>("rect");
    value.className = reader.optional<std::string>("className");
    value.computedBackgroundColor = reader.optional<std::string>("computedBackgroundColor");
    value.computedTextColor = reader.optional<std::string>("computedTextColor");
    // A whole number, unlike the rectangle's coordinates and the timestamp, which are doubles and
    // may carry fractions.
    value.viewportWidth = reader.optional<std::int64_t>("viewportWidth");
    value.colorScheme = reader.optional<std::string>("colorScheme");
    value.holdingVariants = reader.optional<std::string>("holdingVariants");
    value.throughContent = reader.optional<bool>("throughContent");
    value.tree = reader.optional<std::vector<DomTreeNode>>("tree");
    // The parent and the insertion point each have two identifiers, read independently. Reading
    // accepts both, either or neither, so the combination has to be checked where the message is
    // used.
    value.targetParentDomId = reader.optional<std::string>("targetParentDomId");
    value.targetParentOid = reader.optional<std::string>("targetParentOid");
    value.insertBeforeDomId = reader.optional<std::string>("insertBeforeDomId");
    value.insertBeforeOid = reader.optional<std::string>("insertBeforeOid");
    value.origins = reader.optional<std::vector<RuntimeNodeRef>>("origins");
    value.actionType = reader.optional<std::string>("actionType");
    value.newClassName = reader.optional<std::string>("newClassName");
    value.oldText = reader.optional<std::string>("oldText");
    value.newText = reader.optional<std::string>("newText");
    value.pageURL = reader.optional<std::string>("pageURL");
    value.pageError = reader.optional<std::string>("pageError");
    value.navigationID = reader.optional<std::string>("navigationID");
    value.traceId = reader.optional<std::string>("traceId");
    value.clientTimestampMs = reader.optional<double>("clientTimestampMs");
}

// Writes the same keys that `fromJson` reads, with the optional fields handed to the writer as
// they are, set or not.
Json toJson(const BridgeMessage& value)
{
    return ObjectWriter()
        .set("type", value.type)
        .set("domId", value.domId)
        .set("oid", value.oid)
        .set("tagName", value.tagName)
        .set("rect", value.rect)
        .set("className", value.className)
        .set("computedBackgroundColor", value.computedBackgroundColor)
        .set("computedTextColor", value.computedTextColor)
        .set("viewportWidth", value.viewportWidth)
        .set("colorScheme", value.colorScheme)
        .set("holdingVariants", value.holdingVariants)
        .set("throughContent", value.throughContent)
        .set("tree", value.tree)
        .set("targetParentDomId", value.targetParentDomId)
        .set("targetParentOid", value.targetParentOid)
        .set("insertBeforeDomId", value.insertBeforeDomId)
        .set("insertBeforeOid", value.insertBeforeOid)
        .set("origins", value.origins)
        .set("actionType", value.actionType)
        .set("newClassName", value.newClassName)
        .set("oldText", value.oldText)
        .set("newText", value.newText)
        .set("pageURL", value.pageURL)
        .set("pageError", value.pageError)
        .set("navigationID", value.navigationID)
        .set("traceId", value.traceId)
        .set("clientTimestampMs", value.clientTimestampMs)
        .take();
}

} // namespace plivar
