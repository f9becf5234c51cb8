/*
 * Implements object paths: a class name, key bindings kept sorted by TCIMNameLess, and an optional
 * host and namespace. The host and namespace are stored in a location that is created only when
 * one of them is non-empty. Copies duplicate the location. GetPath renders the path text.
 * GetKeyText builds a canonical key text without host or namespace, while operator== compares
 * every part.
 */
#include "platform/zpkcore/cim_reference.h"

#include <algorithm>

#include "platform/zpkcore/cim_name.h"

namespace NORXZPK20 {

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // A backslash or double quote gets a backslash before it: a"b becomes "a\"b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

}  // namespace

TCIMReference::TCIMReference(std::string className, std::string nameSpace, std::string host)
    : className_(std::move(className)) {
  SetNamespace(std::move(nameSpace));
  SetHost(std::move(host));
}

TCIMReference::TCIMReference(const TCIMReference& other)
    : className_(other.className_),
      keys_(other.keys_),
      location_(other.location_ ? std::make_unique<TLocation>(*other.location_) : nullptr),
      classPath_(other.classPath_) {}

TCIMReference& TCIMReference::operator=(const TCIMReference& other) {
  // The copy is built first, so a throw while copying leaves *this unchanged.
  if (this != &other) *this = TCIMReference(other);
  return *this;
}

namespace {

const std::string& NoText() {
  // One shared empty text lets the getters return a reference when no location exists.
  static const std::string kEmpty;
  return kEmpty;
}

}  // namespace

TCIMReference::TLocation& TCIMReference::Location() {
  if (!location_) location_ = std::make_unique<TLocation>();
  return *location_;
}

const std::string& TCIMReference::GetHost() const { return location_ ? location_->host : NoText(); }

void TCIMReference::SetHost(std::string host) {
  // An empty host allocates no location; once a location exists, an empty host is stored so that
  // it replaces the old one.
  if (!host.empty() || location_) Location().host = std::move(host);
}

const std::string& TCIMReference::GetNamespace() const { return location_ ? location_->nameSpace : NoText(); }

void TCIMReference::SetNamespace(std::string nameSpace) {
  if (!nameSpace.empty() || location_) Location().nameSpace = std::move(nameSpace);
}

void TCIMReference::AddKey(const std::string& name, TCIMValue value) {
  // The binary search relies on keys_ staying sorted under TCIMNameLess. A name that is equal
  // regardless of case replaces the value and keeps the first spelling.
  auto it = std::lower_bound(keys_.begin(), keys_.end(), name, [](const TKeyBinding& k, const std::string& n) {
    return TCIMNameLess()(k.first, n);
  });
  if (it != keys_.end() && CIMNamesEqual(it->first, name)) {
    it->second = std::move(value);
  } else {
    keys_.insert(it, TKeyBinding(name, std::move(value)));
  }
}

const TCIMValue* TCIMReference::FindKey(const std::string& name) const {
  // FindKey scans linearly with CIMNamesEqual rather than using the sorted order.
  for (const TKeyBinding& k : keys_) {
    if (CIMNamesEqual(k.first, name)) return &k.second;
  }
  return nullptr;
}

std::string TCIMReference::GetPath(const TCIMParams&) const {
  std::string path;
  // e.g. host h, namespace root/cimv2 and class C with keys A=1 and B="x" give
  // //h/root/cimv2:C.A=1,B="x".
  if (!GetHost().empty()) path += "//" + GetHost() + "/";
  if (!GetNamespace().empty()) path += GetNamespace() + ":";
  path += className_;
  char separator = '.';
  for (const TKeyBinding& k : keys_) {
    if (k.first.empty()) {
      path += '=';  // the one key of the class, unnamed: Class="value"
    } else {
      path += separator;
      path += k.first + "=";
    }
    // The first named key follows a dot, and each later one a comma.
    separator = ',';
    const TCIMValue& v = k.second;
    if (v.IsNull()) {
      path += "NULL";
    } else if (v.GetType() == kCIMReference) {
      // A reference key nests its whole path, quoted and escaped.
      path += Quoted(v.GetReference().GetPath());
    } else if (TCIMTypes::IsTextual(v.GetType())) {
      path += Quoted(v.GetString());
    } else {
      path += v.ToString(10);
    }
  }
  return path;
}

std::string TCIMReference::GetKeyText() const {
  // Made in text kept for it, then copied at its exact size: callers keep
  // key texts, and a text grown in place takes two or three allocations.
  thread_local std::string text;
  // Cleared rather than replaced, so the buffer's capacity carries over between calls on one
  // thread.
  text.clear();
  for (const TKeyBinding& k : keys_) AppendKeyText(text, k.first, k.second);
  return text;
}

void TCIMReference::AppendKeyText(std::string& text, const std::string& name, const TCIMValue& value) {
  AppendCIMNameKey(text, name);
  // Each binding is the name key, the byte 0x1F, the value, then the byte 0x1E.
  text += '\x1f';
  // The value in canonical form, appended in place (every stored keyed
  // instance makes its key text): the text of the value, or for a reference
  // its class and keys, so that namespaces do not take part.
  if (value.IsNull()) {
  } else if (value.GetType() == kCIMString) {
    text += value.GetString();
  } else if (value.GetType() == kCIMReference) {
    const TCIMReference& ref = value.GetReference();
    AppendCIMNameKey(text, ref.GetClassName());
    text += '.';
    // The nested bindings recurse into the same text, so they sit inside the outer binding, before
    // its closing 0x1E.
    for (const TKeyBinding& k : ref.keys_) AppendKeyText(text, k.first, k.second);
  } else {
    text += value.ToString(10);
  }
  text += '\x1e';
}

bool operator==(const TCIMReference& a, const TCIMReference& b) {
  // Host and namespace compare with case, while class and key names compare without it. Keys
  // compare by position, relying on the sorted order that AddKey keeps in both references.
  if (a.GetHost() != b.GetHost() || a.GetNamespace() != b.GetNamespace() || a.classPath_ != b.classPath_ ||
      !CIMNamesEqual(a.className_, b.className_) || a.keys_.size() != b.keys_.size()) {
    return false;
  }
  for (size_t i = 0; i < a.keys_.size(); ++i) {
    if (!CIMNamesEqual(a.keys_[i].first, b.keys_[i].first) || !(a.keys_[i].second == b.keys_[i].second)) {
      return false;
    }
  }
  return true;
}

}  // namespace NORXZPK20
