#pragma once
// One row value as a list-model item, so a `Gio::ListStore` can hold the
// rows of a view-model and a `Gtk::ListView` recycle widgets over them.
// `spliceRows` treats a changed row as a new item; `spliceRowsByIdentity`
// keeps the item of a row whose identity stays and replaces its value.

#include "Plivar/Services/Sidebar/RowSplice.hpp"

#include <giomm/liststore.h>
#include <glibmm/object.h>

#include <type_traits>
#include <vector>

namespace plivar {

template <class Row>
class RowObject : public Glib::Object {
public:
    static Glib::RefPtr<RowObject> create(Row row)
    {
        return Glib::make_refptr_for_instance<RowObject>(new RowObject(std::move(row)));
    }

    const Row& row() const { return row_; }
    void setRow(Row row) { row_ = std::move(row); }

protected:
    explicit RowObject(Row row) : row_(std::move(row)) {}

private:
    Row row_;
};

// Brings `store`, which shows `shown`, up to `rows` by replacing only the
// range between their equal ends; `shown` becomes `rows`.
template <class Row>
void spliceRows(Gio::ListStore<RowObject<Row>>& store, std::vector<Row>& shown, const std::vector<Row>& rows)
{
    const auto splice = rowSplice(shown, rows);
    if (!splice)
        return;
    std::vector<Glib::RefPtr<RowObject<Row>>> added;
    added.reserve(splice->added);
    for (std::size_t index = splice->position; index < splice->position + splice->added; ++index)
        added.push_back(RowObject<Row>::create(rows[index]));
    store.splice(static_cast<guint>(splice->position), static_cast<guint>(splice->removed), added);
    shown = rows;
}

// Brings `store`, which shows `shown`, up to `rows` by the rows' identities
// (`identity(row)`): items whose identity stays at both ends are kept and
// take their new value in place (the caller redraws the widgets bound to
// them), the range between is replaced; `shown` becomes `rows`.
template <class Row, class Identity>
void spliceRowsByIdentity(Gio::ListStore<RowObject<Row>>& store, std::vector<Row>& shown, const std::vector<Row>& rows,
                          Identity identity)
{
    using Key = std::decay_t<decltype(identity(rows.front()))>;
    std::vector<Key> before;
    std::vector<Key> after;
    for (const auto& row : shown)
        before.push_back(identity(row));
    for (const auto& row : rows)
        after.push_back(identity(row));
    const auto splice = rowSplice(before, after).value_or(RowSplice {.position = shown.size()});
    for (std::size_t index = 0; index < shown.size(); ++index) {
        if (index >= splice.position && index < splice.position + splice.removed)
            continue;
        const std::size_t next = index < splice.position ? index : index - splice.removed + splice.added;
        if (!(shown[index] == rows[next]))
            store.get_item(static_cast<guint>(index))->setRow(rows[next]);
    }
    if (splice.removed > 0 || splice.added > 0) {
        std::vector<Glib::RefPtr<RowObject<Row>>> added;
        for (std::size_t index = splice.position; index < splice.position + splice.added; ++index)
            added.push_back(RowObject<Row>::create(rows[index]));
        store.splice(static_cast<guint>(splice.position), static_cast<guint>(splice.removed), added);
    }
    shown = rows;
}

} // namespace plivar
