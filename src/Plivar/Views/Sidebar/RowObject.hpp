#pragma once
// One row value as a list-model item, so a `Gio::ListStore` can hold the
// rows of a view-model and a `Gtk::ListView` recycle widgets over them. The
// value is fixed for the item's life: a changed row is a new item.

#include "Plivar/Services/Sidebar/RowSplice.hpp"

#include <giomm/liststore.h>
#include <glibmm/object.h>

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

} // namespace plivar
