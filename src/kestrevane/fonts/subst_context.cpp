/*
 * Keeps three thread-local slots, each read through a current_ function and set by a scope that
 * holds the old value and puts it back at its end. Scopes of one kind must end in reverse order,
 * or a stale value returns. A new thread starts with empty slots.
 */
#include "kestrevane/fonts/subst_context.h"

#include <utility>

namespace kestrevane::fonts {
namespace {

const FontSubstContext*& context_slot() {
  thread_local const FontSubstContext* slot = nullptr;
  return slot;
}

GenericClassMap& class_map_slot() {
  thread_local GenericClassMap map;
  return map;
}

std::optional<std::string>& fallback_slot() {
  thread_local std::optional<std::string> family;
  return family;
}

}  // namespace

const FontSubstContext* current_font_subst_context() { return context_slot(); }

// The context is held by pointer and not copied, so it must outlive the scope.
FontSubstScope::FontSubstScope(const FontSubstContext* context)
    : previous_(std::exchange(context_slot(), context)) {}

FontSubstScope::~FontSubstScope() { context_slot() = previous_; }

const GenericClassMap& current_generic_class_map() { return class_map_slot(); }

GenericClassScope::GenericClassScope(GenericClassMap map)
    : previous_(std::exchange(class_map_slot(), std::move(map))) {}

GenericClassScope::~GenericClassScope() { class_map_slot() = std::move(previous_); }

const std::optional<std::string>& current_fallback_family() { return fallback_slot(); }

FamilyFallbackScope::FamilyFallbackScope(std::optional<std::string> family)
    : previous_(std::exchange(fallback_slot(), std::move(family))) {}

FamilyFallbackScope::~FamilyFallbackScope() { fallback_slot() = std::move(previous_); }

}  // namespace kestrevane::fonts
