#pragma once
// JSON forms generated from a record's field list (Shared/Fields.h): an object
// with one member per listed field, written with Shared/Json.h's writers and
// read with its member readers (so the number rules, the optional and byte
// forms and the error kinds are those of Shared/Json.h). Every listed key is
// required unless its row says otherwise (Shared/Fields.h: FieldAbsent); extra
// keys are ignored; a failed read leaves the destination unchanged.
//
//   // Payloads.cpp
//   VXAI_JSON_FROM_FIELDS(ClientHello)

#include "Shared/Fields.h"
#include "Shared/Json.h"
#include "Util/Log.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

namespace vxai {

template <HasFields T>
void WriteFields(nlohmann::json& j, const T& v) {
    j = nlohmann::json::object();
    ForEachField(v, [&](const auto& f, const auto& m) {
        if constexpr (requires { !m; })
            if (f.writtenWhenSet && !m) return;
        if (f.write)
            f.write(j[f.key], m);
        else
            json_detail::Write(j[f.key], m);
    });
}

template <HasFields T>
void ReadFields(const nlohmann::json& j, T& v) {
    if (!j.is_object())
        throw nlohmann::json::type_error::create(304, std::string("cannot use at() with ") + j.type_name(), &j);
    T r = v;  // members not in the form (and wheel modes) keep the destination's state
    ForEachField(r, [&](const auto& f, auto& m) {
        using M = std::remove_cvref_t<decltype(m)>;
        const nlohmann::json* value = nullptr;
        if (f.absent == FieldAbsent::eFails) {
            value = &j.at(f.key);
        } else if (const auto it = j.find(f.key); it != j.end()) {
            value = &*it;
        } else {
            if (f.absent == FieldAbsent::eEmpties) m = {};
            return;
        }
        if (f.read) {
            f.read(*value, m);
            return;
        }
        if constexpr (std::is_same_v<M, float>) {
            if (f.nullIsNaN && value->is_null()) {
                m = std::numeric_limits<float>::quiet_NaN();
                return;
            }
        }
        json_detail::ReadInto(*value, m);
    });
    v = std::move(r);
}

// Parses `text` as strict JSON (no comments, nested at most kMaxJsonNesting
// deep) and reads it with `read`. A text that is no JSON, or an exception of
// `read`, logs "Error loading <what>: bad JSON: {}" at error level and gives
// nothing.
template <class T, class ReadFn>
std::optional<T> ReadJsonText(const std::string& text, const char* what, ReadFn read) {
    try {
        return read(ParseJson(text));
    } catch (const std::exception& e) {
        Log()->error("Error loading {}: bad JSON: {}", what, e.what());
        return std::nullopt;
    }
}

}  // namespace vxai

// Defines to_json and from_json of Type from its field list; use it in the
// namespace that declares them.
#define VXAI_JSON_FROM_FIELDS(Type)                                                         \
    void to_json(nlohmann::json& j, const Type& v) { ::vxai::WriteFields(j, v); }           \
    void from_json(const nlohmann::json& j, Type& v) { ::vxai::ReadFields(j, v); }
