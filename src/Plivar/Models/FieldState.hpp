#pragma once
// The load state of one inspector field, generic over the field's value.
//
// The inspector store holds the parsed classes, the class-edit target and the
// template context each in a FieldState: `idle` when nothing is requested (no
// selection, or the inspector was cleared), `resolving` while the request for
// the current selection is in flight (the previous value is not kept), and
// `resolved` with the answer. When the value type is itself optional, a
// resolved empty value means the load finished without a record, which is not
// the same as `idle`. Readers switch on `state()`; there is deliberately no
// equality.

#include <optional>
#include <utility>

namespace plivar {

template <class Value>
class FieldState {
public:
    enum class Case { idle, resolving, resolved };

    FieldState() = default;

    static FieldState idle() { return FieldState(); }

    static FieldState resolving()
    {
        FieldState state;
        state.case_ = Case::resolving;
        return state;
    }

    static FieldState resolved(Value value)
    {
        FieldState state;
        state.case_ = Case::resolved;
        state.value_.emplace(std::move(value));
        return state;
    }

    Case state() const { return case_; }
    bool isIdle() const { return case_ == Case::idle; }
    bool isResolving() const { return case_ == Case::resolving; }
    bool isResolved() const { return case_ == Case::resolved; }

    // The value of a resolved state; null in the other two.
    const Value* resolvedValue() const { return value_ ? &*value_ : nullptr; }

private:
    Case case_ = Case::idle;
    std::optional<Value> value_; // engaged exactly when resolved
};

} // namespace plivar
