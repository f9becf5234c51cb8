#include "platform/zpkxmlparse/cim_xml_parser.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/zpkcore/cim_array_pool.h"
#include "platform/zpkcore/cim_instance.h"
#include "platform/zpkcore/cim_name.h"
#include "platform/zpkcore/cim_namespace.h"
#include "platform/zpkos/zpk_exception.h"
#include "platform/zpkxmlparse/cim_xml_elements.h"

namespace NORXZPK20 {

namespace {

using E = TCIMXMLElement;

// CIM-XML is shallow; the bound keeps hostile documents from building
// references nested deeply enough to exhaust the stack later.
constexpr size_t kMaxDepth = 64;
constexpr size_t kChunkSize = 1 << 20;
// No real CIM document comes near these; they bound what a hostile or
// damaged one (a gzip bomb holding one endless value) can make us hold.
constexpr size_t kMaxValueBytes = TCIMXMLParser::kMaxValueBytes;
constexpr size_t kMaxTokenBytes = TCIMXMLParser::kMaxTokenBytes;

[[noreturn]] void Invalid(const std::string& what) {
  throw TZPKException(TZPKStatusCode::kParseError, what);
}

// CIM names are identifiers: a letter or "_", then letters, digits and "_"
// (bytes of UTF-8 sequences count as letters). They end up in file names
// and paths, so nothing else is let through.
bool IsIdentifier(const char* name) {
  // ASCII by hand: the locale's classification is a call per character.
  // Below 'a' or '0' the difference wraps to a large unsigned value.
  auto letter = [](unsigned char c) {
    return static_cast<unsigned>((c | 0x20) - 'a') < 26u || c == '_' || c >= 0x80;
  };
  auto digit = [](unsigned char c) { return static_cast<unsigned>(c - '0') < 10u; };
  const auto* p = reinterpret_cast<const unsigned char*>(name);
  if (!letter(*p)) return false;
  for (++p; *p != '\0'; ++p) {
    if (!letter(*p) && !digit(*p)) return false;
  }
  return true;
}

const char* Attr(const XML_Char** atts, const char* name) {
  for (; *atts != nullptr; atts += 2) {
    if (std::strcmp(atts[0], name) == 0) return atts[1];
  }
  return nullptr;
}

const char* RequiredAttr(const XML_Char** atts, const char* name, E element) {
  const char* value = Attr(atts, name);
  if (value == nullptr || *value == '\0') {
    Invalid(std::string("<") + TCIMXMLElements::Name(element) + "> without " + name);
  }
  return value;
}

// `value`, the attribute `name` of `element`, when it is a CIM name.
const char* RequireIdentifier(const char* value, const char* name, E element) {
  if (!IsIdentifier(value)) {
    Invalid(std::string("<") + TCIMXMLElements::Name(element) + "> with the " + name + " \"" + value +
            "\", which is no CIM name");
  }
  return value;
}

const char* IdentifierAttr(const XML_Char** atts, const char* name, E element) {
  return RequireIdentifier(RequiredAttr(atts, name, element), name, element);
}

bool BoolAttr(const XML_Char** atts, const char* name, bool fallback) {
  const char* value = Attr(atts, name);
  if (value == nullptr) return fallback;
  if (EqualsNoCase(value, "true")) return true;
  if (EqualsNoCase(value, "false")) return false;
  Invalid(std::string(name) + "=\"" + value + "\" is neither true nor false");
}

int IntAttr(const XML_Char** atts, const char* name, int fallback) {
  const char* value = Attr(atts, name);
  if (value == nullptr) return fallback;
  char* end = nullptr;
  long n = std::strtol(value, &end, 10);
  if (end == value || *end != '\0' || n < 0 || n > 1000000) {
    Invalid(std::string(name) + "=\"" + value + "\" is not a size");
  }
  return static_cast<int>(n);
}

// The EmbeddedObject attribute of a PROPERTY or PROPERTY.ARRAY: "" when absent.
std::string EmbeddedObjectAttr(const XML_Char** atts, E element) {
  if (element == E::kPropertyReference) return {};
  // One pass for both spellings (every property asks): EmbeddedObject, else
  // the EMBEDDEDOBJECT of older documents.
  const char* kind = nullptr;
  const char* older = nullptr;
  for (; *atts != nullptr; atts += 2) {
    if (atts[0][0] != 'E') continue;
    if (std::strcmp(atts[0], "EmbeddedObject") == 0) {
      kind = atts[1];
      break;
    }
    if (older == nullptr && std::strcmp(atts[0], "EMBEDDEDOBJECT") == 0) older = atts[1];
  }
  if (kind == nullptr) kind = older;
  if (kind == nullptr) return {};
  if (EqualsNoCase(kind, "object")) return "object";
  if (EqualsNoCase(kind, "instance")) return "instance";
  Invalid(std::string("EmbeddedObject=\"") + kind + "\" is neither object nor instance");
}

// A TYPE attribute: any CIM type but reference, which has elements of its own.
int ScalarType(const char* name, E element) {
  auto type = TCIMTypes::FromName(name);
  if (!type || *type == kCIMReference) {
    Invalid(std::string("<") + TCIMXMLElements::Name(element) + "> with unknown TYPE \"" + name + "\"");
  }
  return *type;
}

TCIMQualifierFlavor FlavorAttrs(const XML_Char** atts) {
  TCIMQualifierFlavor flavor;
  flavor.overridable = BoolAttr(atts, "OVERRIDABLE", true);
  flavor.toSubclass = BoolAttr(atts, "TOSUBCLASS", true);
  flavor.toInstance = BoolAttr(atts, "TOINSTANCE", false);
  flavor.translatable = BoolAttr(atts, "TRANSLATABLE", false);
  return flavor;
}

bool IsObjectHolder(E e) {
  return e == E::kValueNamedObject || e == E::kValueNamedInstance || e == E::kValueObjectWithPath ||
         e == E::kValueObjectWithLocalPath;
}

bool IsProperty(E e) { return e == E::kProperty || e == E::kPropertyArray || e == E::kPropertyReference; }

// A reference being read: from VALUE.REFERENCE, or the path in front of an object.
struct TReferenceBuilder {
  TCIMReference ref;
  std::string namespacePath;
  std::string keyName;
  E opener;
  bool loneKey = false;  // a KEYVALUE or VALUE.REFERENCE right in the INSTANCENAME
};

class TDocumentReader {
 public:
  TDocumentReader(std::shared_ptr<ICIMNamespace> nameSpace, bool ql402)
      : ns_(std::move(nameSpace)), ql402_(ql402), parser_(XML_ParserCreate(nullptr)) {
    if (parser_ == nullptr) throw TZPKException(TZPKStatusCode::kOutOfMemory, "XML parser");
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &OnStart, &OnEnd);
    XML_SetCharacterDataHandler(parser_, &OnText);
    // Every other piece of markup (comments, declarations, processing
    // instructions) is reported here only so that the reader knows how far
    // expat got; expansion of internal entities stays on.
    XML_SetDefaultHandlerExpand(parser_, &OnOther);
    // No external DTD or parameter entities; with no external entity
    // handler set, references to external entities are skipped unread.
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
  }
  ~TDocumentReader() { XML_ParserFree(parser_); }
  TDocumentReader(const TDocumentReader&) = delete;
  TDocumentReader& operator=(const TDocumentReader&) = delete;

  // Feeds `read` into expat straight into expat's buffer, in pieces of
  // `chunkSize` bytes or, while one token is unfinished, of the size that
  // token has reached: expat scans an unfinished token again on every feed,
  // so growing the feed with it keeps the scanning linear.
  void Run(const std::function<size_t(char*, size_t)>& read, size_t chunkSize) {
    for (;;) {
      const size_t size = std::max(chunkSize, std::min(Unfinished(), kMaxTokenBytes));
      void* buffer = XML_GetBuffer(parser_, static_cast<int>(size));
      if (buffer == nullptr) throw TZPKException(TZPKStatusCode::kOutOfMemory, "XML parser buffer");
      // Filled whole (a reader may return less than asked before its end),
      // or the growing feed would not reach the end of a long token.
      size_t n = 0;
      while (n < size) {
        size_t got = std::min(read(static_cast<char*>(buffer) + n, size - n), size - n);
        if (got == 0) break;
        n += got;
      }
      fed_ += n;
      // A piece of markup expat reports in this feed lies between the start
      // of the token it was in the middle of and the end of the feed: only
      // when that stretch passes the limit can one be too long.
      checkMarkup_ = Unfinished() > kMaxTokenBytes;
      if (XML_ParseBuffer(parser_, static_cast<int>(n), n == 0) != XML_STATUS_OK) ThrowError();
      if (n == 0) return;
      // Between feeds expat's position is just past the last markup it
      // reported: the start of the token it is in the middle of.
      const XML_Index at = XML_GetCurrentByteIndex(parser_);
      if (at >= 0) reached_ = static_cast<size_t>(at);
      if (Unfinished() > kMaxTokenBytes) {
        throw TZPKException(TZPKStatusCode::kParseError,
                            "line " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " + TooLong());
      }
    }
  }

 private:
  static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** atts) {
    auto* r = static_cast<TDocumentReader*>(self);
    r->RefuseLongMarkup();
    r->Guarded([&](TDocumentReader& reader) { reader.Start(name, atts); });
  }
  static void XMLCALL OnEnd(void* self, const XML_Char*) {
    auto* r = static_cast<TDocumentReader*>(self);
    r->RefuseLongMarkup();
    r->Guarded([](TDocumentReader& reader) { reader.End(); });
  }
  // Text is reported as far as it was fed, never held back as a token is,
  // so no piece of it is longer than a feed; a value has its own limit.
  static void XMLCALL OnText(void* self, const XML_Char* text, int length) {
    auto* r = static_cast<TDocumentReader*>(self);
    if (!r->collecting_ || r->error_) return;
    if (r->text_.size() + static_cast<size_t>(length) > kMaxValueBytes) {
      r->Record(TZPKStatusCode::kParseError,
                "a value longer than " + std::to_string(kMaxValueBytes >> 20) + " MiB");
      XML_StopParser(r->parser_, XML_FALSE);
      return;
    }
    r->text_.append(text, static_cast<size_t>(length));
  }
  static void XMLCALL OnOther(void* self, const XML_Char*, int) {
    static_cast<TDocumentReader*>(self)->RefuseLongMarkup();
  }

  // Refuses markup that grew beyond the limit within one feed, before the
  // check between feeds (Run) could see it unfinished.
  void RefuseLongMarkup() {
    if (!checkMarkup_) return;
    const int count = XML_GetCurrentByteCount(parser_);
    if (count > 0 && static_cast<size_t>(count) > kMaxTokenBytes && !error_) {
      Record(TZPKStatusCode::kParseError, TooLong());
      XML_StopParser(parser_, XML_FALSE);
    }
  }
  static std::string TooLong() {
    return "markup longer than " + std::to_string(kMaxTokenBytes >> 20) + " MiB (a name, an attribute or a comment)";
  }
  // Bytes fed that expat had not reported at the end of the last feed: the
  // token it is in the middle of.
  size_t Unfinished() const { return fed_ > reached_ ? fed_ - reached_ : 0; }

  // Exceptions must not unwind through expat: they are kept and rethrown
  // once the parser has returned.
  template <typename F>
  void Guarded(F&& f) {
    // After a stop expat may still report the end of the element at hand.
    if (error_) return;
    try {
      f(*this);
      return;
    } catch (const TZPKException& e) {
      Record(e.GetStatus(), e.GetDetail().empty() ? e.what() : e.GetDetail());
    } catch (const std::bad_alloc&) {
      Record(TZPKStatusCode::kOutOfMemory, "out of memory");
    } catch (const std::exception& e) {
      Record(TZPKStatusCode::kFailed, e.what());
    }
    XML_StopParser(parser_, XML_FALSE);
  }

  void Record(TZPKStatusCode status, const std::string& what) {
    if (error_) return;
    error_.emplace(status, "line " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " + what);
  }

  [[noreturn]] void ThrowError() {
    if (error_) throw *error_;
    XML_Error code = XML_GetErrorCode(parser_);
    throw TZPKException(TZPKStatusCode::kParseError,
                        "line " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ", column " +
                            std::to_string(XML_GetCurrentColumnNumber(parser_)) + ": " +
                            XML_ErrorString(code));
  }

  E Parent() const { return stack_.empty() ? E::kUnknown : stack_.back(); }

  TReferenceBuilder& Builder() {
    if (refs_.empty()) Invalid("path element outside a reference");
    return refs_.back();
  }

  void StartCollecting() {
    collecting_ = true;
    text_.clear();
  }

  void Start(const char* name, const XML_Char** atts) {
    if (ignoredDepth_ > 0) {
      ++ignoredDepth_;
      return;
    }
    E e = TCIMXMLElements::FromName(name);
    if (e == E::kUnknown) Invalid(std::string("unknown element <") + name + ">");
    if (stack_.empty()) {
      if (e != E::kCIM) Invalid(std::string("the document element is <") + name + ">, not <CIM>");
    } else if (!TCIMXMLElements::MayAppearIn(e, Parent())) {
      Invalid(std::string("<") + name + "> cannot stand in <" + TCIMXMLElements::Name(Parent()) + ">");
    }
    if (stack_.size() >= kMaxDepth) Invalid("elements nested too deeply");
    if (e == E::kMethod || (e == E::kQualifier && instClass_)) {
      ignoredDepth_ = 1;  // methods and instance qualifiers are not kept
      return;
    }
    const E parent = Parent();
    stack_.push_back(e);
    if (auto start = HandlersOf(e).start) (this->*start)(e, parent, atts);
  }

  // --- What the start of each element does; `parent` is the element it stands in.

  void StartQualifierDeclaration(E e, E, const XML_Char** atts) {
    qdName_ = RequiredAttr(atts, "NAME", e);
    int type = ScalarType(RequiredAttr(atts, "TYPE", e), e);
    valueType_ = BoolAttr(atts, "ISARRAY", false) ? TCIMTypes::ArrayOf(type) : type;
    qdArraySize_ = IntAttr(atts, "ARRAYSIZE", -1);
    flavor_ = FlavorAttrs(atts);
    qdScopes_ = 0;
    value_.reset();
  }

  void StartScope(E, E, const XML_Char** atts) {
    for (const TCIMScopeName& scope : kCIMScopeNames) {
      if (BoolAttr(atts, scope.name, false)) qdScopes_ |= scope.bit;
    }
  }

  void StartClass(E e, E, const XML_Char** atts) {
    recentClasses_ = {};  // a class defined again replaces the one remembered
    const char* name = IdentifierAttr(atts, "NAME", e);
    const char* super = Attr(atts, "SUPERCLASS");
    if (super != nullptr && *super != '\0' && !IsIdentifier(super)) {
      Invalid(std::string("<CLASS> with the SUPERCLASS \"") + super + "\", which is no CIM name");
    }
    cls_ = ns_->AllocateClass(name, super ? super : "");
  }

  // The class of an instance, null when the namespace has none of that
  // name. Documents hold instances of a few classes in turns (a device, its
  // firmware, the link between them): the classes of the last few are kept
  // by the name as spelt, and only another name is looked up.
  std::shared_ptr<ICIMClass> FindInstanceClass(std::string_view name) {
    for (TRecentClass& recent : recentClasses_) {
      if (recent.cls && recent.name == name) return recent.cls;
    }
    auto cls = ns_->FindClass(std::string(name));
    if (cls) RememberClass(name, cls);
    return cls;
  }

  void RememberClass(std::string_view name, const std::shared_ptr<ICIMClass>& cls) {
    TRecentClass& slot = recentClasses_[nextRecentClass_++ % recentClasses_.size()];
    slot.name.assign(name);
    slot.cls = cls;
  }

  void StartInstance(E e, E, const XML_Char** atts) {
    const char* className = RequiredAttr(atts, "CLASSNAME", e);
    instClass_ = FindInstanceClass(className);
    // A name the namespace declares is a CIM name (in any case): only others are checked.
    if (!instClass_) {
      RequireIdentifier(className, "CLASSNAME", e);
      if (!ql402_) {
        throw TZPKException(TZPKStatusCode::kNotFound,
                            std::string("instance of the undeclared class ") + className);
      }
      instClass_ = ns_->AllocateClass(className, "");
      RememberClass(className, instClass_);
    }
    // The in-memory model's instances are filled by declaration index, all
    // values at the end of the instance; one of the model's classes gets
    // its instance made then, with room for them in its own allocation.
    if (TCIMInstance::IsModelClass(*instClass_)) {
      inst_ = nullptr;
      ownInst_ = nullptr;
      collectValues_ = true;
    } else {
      inst_ = instClass_->AllocateInstance();
      ownInst_ = TCIMInstance::Own(inst_.get());
      collectValues_ = ownInst_ != nullptr;
    }
    instValues_.clear();
    propIndex_ = -1;
  }

  void StartQualifier(E e, E, const XML_Char** atts) {
    qName_ = RequiredAttr(atts, "NAME", e);
    outerValueType_ = valueType_;  // a property's qualifiers come before its value
    if (const char* type = Attr(atts, "TYPE")) {
      valueType_ = ScalarType(type, e);
    } else {
      valueType_ = DeclaredQualifierType(qName_);
    }
    flavor_ = FlavorAttrs(atts);
    qPropagated_ = BoolAttr(atts, "PROPAGATED", false);
    value_.reset();
  }

  // PROPERTY, PROPERTY.ARRAY and PROPERTY.REFERENCE.
  void StartProperty(E e, E, const XML_Char** atts) {
    if (instClass_) {
      StartInstanceProperty(e, atts);
    } else {
      StartClassProperty(e, atts);
    }
    value_.reset();
  }

  // The instance and class paths and names; the outermost one in front of an
  // object starts a reference of its own.
  void StartPath(E e, E parent, const XML_Char** atts) {
    if (IsObjectHolder(parent)) refs_.push_back(TReferenceBuilder{{}, {}, {}, e});
    if (e == E::kInstanceName) Builder().ref.SetClassName(RequiredAttr(atts, "CLASSNAME", e));
    if (parent == E::kValueReference && (e == E::kClassPath || e == E::kLocalClassPath)) {
      Builder().ref.SetClassPath(true);
    }
  }

  void StartClassName(E e, E parent, const XML_Char** atts) {
    Builder().ref.SetClassName(RequiredAttr(atts, "NAME", e));
    if (parent == E::kValueReference) Builder().ref.SetClassPath(true);
  }

  // The namespace path of a declaration group is not kept: a document
  // is read into the namespace it is given.
  void StartLocalNamespacePath(E, E, const XML_Char**) {
    if (!refs_.empty()) Builder().namespacePath.clear();
  }

  void StartNamespace(E e, E, const XML_Char** atts) {
    if (refs_.empty()) return;
    std::string& path = Builder().namespacePath;
    if (!path.empty()) path += '/';
    path += RequiredAttr(atts, "NAME", e);
  }

  void StartKeyBinding(E e, E, const XML_Char** atts) {
    if (Builder().loneKey) Invalid("<KEYBINDING> beside a key without a name");
    Builder().keyName = RequiredAttr(atts, "NAME", e);
  }

  void StartKeyValue(E, E parent, const XML_Char** atts) {
    if (parent == E::kInstanceName) StartLoneKey();
    keyValueType_ = Attr(atts, "VALUETYPE") ? Attr(atts, "VALUETYPE") : "string";
    keyType_ = Attr(atts, "TYPE") ? Attr(atts, "TYPE") : "";
    StartCollecting();
  }

  // HOST and VALUE: their text is the value.
  void StartText(E, E, const XML_Char**) { StartCollecting(); }

  void StartValueArray(E, E parent, const XML_Char**) {
    if (parent == E::kQualifier && !TCIMTypes::IsArray(valueType_)) {
      valueType_ = TCIMTypes::ArrayOf(valueType_);
    }
    if (!TCIMTypes::IsArray(valueType_)) Invalid("<VALUE.ARRAY> for a value that is no array");
    elements_.clear();
  }

  void StartValueNull(E, E, const XML_Char**) {
    elements_.push_back(TCIMValue::Null(TCIMTypes::ElementType(valueType_)));
  }

  void StartValueReference(E e, E parent, const XML_Char**) {
    if (parent == E::kPropertyReference && valueType_ != kCIMReference) {
      Invalid("<VALUE.REFERENCE> for a property that is no reference");
    }
    if (parent == E::kInstanceName) StartLoneKey();
    refs_.push_back(TReferenceBuilder{{}, {}, {}, e});
  }

  // A key value or reference that stands alone in an instance name: the one
  // key of its class, bound without a name until the name end resolves it.
  void StartLoneKey() {
    TReferenceBuilder& b = Builder();
    if (b.loneKey || !b.ref.GetKeys().empty()) Invalid("a key without a name beside other keys");
    b.loneKey = true;
    b.keyName.clear();
  }

  // The name of the lone key: that of the one key property of the class,
  // when the namespace declares the class. Without the class it stays unnamed.
  void NameLoneKey(TReferenceBuilder& b) {
    if (!b.loneKey) return;
    auto cls = ns_->FindClass(b.ref.GetClassName());
    if (!cls) return;
    const std::vector<std::string> keys = cls->GetKeyNames();
    if (keys.size() != 1) {
      Invalid("a key without a name for class " + cls->GetName() + ", which has " +
              std::to_string(keys.size()) + " keys");
    }
    TCIMReference named(b.ref.GetClassName(), b.ref.GetNamespace(), b.ref.GetHost());
    named.AddKey(keys[0], *b.ref.FindKey(""));
    b.ref = std::move(named);
  }

  int DeclaredQualifierType(const std::string& name) {
    try {
      return ns_->GetQualifierDecl(name)->GetType();
    } catch (const TZPKException& e) {
      if (e.GetStatus() != TZPKStatusCode::kNotFound) throw;
    }
    return kCIMString;
  }

  void StartClassProperty(E e, const XML_Char** atts) {
    const char* name = IdentifierAttr(atts, "NAME", e);
    int type = kCIMReference;
    if (e != E::kPropertyReference) type = ScalarType(RequiredAttr(atts, "TYPE", e), e);
    if (e == E::kPropertyArray) type = TCIMTypes::ArrayOf(type);
    propDecl_ = cls_->AddPropertyDecl(name, type);
    if (const char* refClass = Attr(atts, "REFERENCECLASS")) propDecl_->SetReferenceClass(refClass);
    if (const char* origin = Attr(atts, "CLASSORIGIN")) propDecl_->SetClassOrigin(origin);
    propDecl_->SetPropagated(BoolAttr(atts, "PROPAGATED", false));
    if (e == E::kPropertyArray) propDecl_->SetArraySize(IntAttr(atts, "ARRAYSIZE", -1));
    propDecl_->SetEmbeddedObject(EmbeddedObjectAttr(atts, e));
    valueType_ = type;
  }

  // The declaration index of an instance's property, -1 when undeclared.
  // Instances of a class mostly list their properties in the order of its
  // declarations: the one after the property before is tried first (names
  // are unique within a class), without a copy of the name.
  int FindInstanceProperty(std::string_view name) {
    const auto& decls = instClass_->GetPropertyDecls();
    const size_t next = static_cast<size_t>(propIndex_ + 1);
    if (next < decls.size() && CIMNamesEqual(decls[next]->GetName(), name)) return static_cast<int>(next);
    propName_.assign(name);
    return instClass_->FindPropertyIndex(propName_);
  }

  void StartInstanceProperty(E e, const XML_Char** atts) {
    const char* name = RequiredAttr(atts, "NAME", e);
    int index = FindInstanceProperty(name);
    // A name the class declares is a CIM name (in any case): only others are checked.
    if (index < 0) RequireIdentifier(name, "NAME", e);
    int type;
    if (index >= 0) {
      type = instClass_->GetPropertyDecls()[static_cast<size_t>(index)]->GetType();
    } else {
      if (!ql402_) {
        throw TZPKException(TZPKStatusCode::kNotFound, std::string("property ") + name +
                                                           " is not declared in class " +
                                                           instClass_->GetName());
      }
      const char* typeName = Attr(atts, "TYPE");
      type = e == E::kPropertyReference ? kCIMReference : typeName ? ScalarType(typeName, e) : kCIMString;
      if (e == E::kPropertyArray) type = TCIMTypes::ArrayOf(type);
      auto decl = instClass_->AddPropertyDecl(name, type);
      if (const char* refClass = Attr(atts, "REFERENCECLASS")) decl->SetReferenceClass(refClass);
      index = static_cast<int>(instClass_->GetPropertyDecls().size()) - 1;
    }
    propIndex_ = index;
    // Set by name at the end when the values are not collected.
    if (!collectValues_) propName_ = name;
    // The marking of an embedded object belongs to the property; a class
    // that did not declare it learns it from its instances.
    std::string embedded = EmbeddedObjectAttr(atts, e);
    if (!embedded.empty()) {
      const auto& decl = instClass_->GetPropertyDecls()[static_cast<size_t>(index)];
      if (decl->GetEmbeddedObject().empty()) decl->SetEmbeddedObject(std::move(embedded));
    }
    const bool fits = e == E::kPropertyReference ? type == kCIMReference
                      : e == E::kPropertyArray   ? TCIMTypes::IsArray(type)
                                                 : !TCIMTypes::IsArray(type) && type != kCIMReference;
    if (!fits) {
      throw TZPKException(TZPKStatusCode::kTypeMismatch,
                          std::string("<") + TCIMXMLElements::Name(e) + "> for the " +
                              TCIMTypes::Name(type) + (TCIMTypes::IsArray(type) ? "[]" : "") +
                              " property " + name);
    }
    valueType_ = type;
    propType_ = type;
  }

  TCIMValue KeyValue() {
    if (!keyType_.empty()) {
      auto type = TCIMTypes::FromName(keyType_);
      if (!type || *type == kCIMReference) Invalid("<KEYVALUE> with unknown TYPE \"" + keyType_ + "\"");
      return TCIMValue::FromText(*type, text_);
    }
    if (keyValueType_ == "string") return TCIMValue(text_);
    if (keyValueType_ == "boolean") return TCIMValue::FromText(kCIMBoolean, text_);
    if (keyValueType_ == "numeric") {
      bool hex = text_.find("0x") != std::string::npos || text_.find("0X") != std::string::npos;
      if (!hex && text_.find_first_of(".eE") != std::string::npos) return TCIMValue::FromText(kCIMReal64, text_);
      if (text_.find('-') != std::string::npos) return TCIMValue::FromText(kCIMSint64, text_);
      return TCIMValue::FromText(kCIMUint64, text_);
    }
    Invalid("<KEYVALUE> with unknown VALUETYPE \"" + keyValueType_ + "\"");
  }

  void End() {
    if (ignoredDepth_ > 0) {
      --ignoredDepth_;
      return;
    }
    const E e = stack_.back();
    stack_.pop_back();
    if (auto end = HandlersOf(e).end) (this->*end)(e, Parent());
  }

  // --- What the end of each element does; `parent` is the element it stood in.

  void EndValue(E, E parent) {
    collecting_ = false;
    if (parent == E::kValueArray) {
      elements_.push_back(TCIMValue::FromText(TCIMTypes::ElementType(valueType_), text_));
    } else {
      if (TCIMTypes::IsArray(valueType_)) Invalid("<VALUE> for an array value");
      value_ = TCIMValue::FromText(valueType_, text_);
    }
  }

  // elements_ keeps its room for the next array.
  void EndValueArray(E, E) { value_ = arrays_.Array(valueType_, elements_); }

  void EndKeyValue(E, E) {
    collecting_ = false;
    TCIMValue key = KeyValue();
    TReferenceBuilder& b = Builder();
    b.ref.AddKey(b.keyName, std::move(key));
  }

  void EndHost(E, E) {
    collecting_ = false;
    if (!refs_.empty()) Builder().ref.SetHost(text_);
  }

  void EndLocalNamespacePath(E, E) {
    if (!refs_.empty()) Builder().ref.SetNamespace(Builder().namespacePath);
  }

  void EndValueReference(E, E parent) {
    // A reference holds one class or instance path; one without could be
    // stored, but never written so that it reads back.
    if (Builder().ref.GetClassName().empty()) Invalid("<VALUE.REFERENCE> without a path");
    TCIMValue ref = SharedReference(std::move(Builder().ref));
    refs_.pop_back();
    if (parent == E::kKeyBinding || parent == E::kInstanceName) {
      TReferenceBuilder& b = Builder();
      b.ref.AddKey(b.keyName, std::move(ref));
    } else {
      value_ = std::move(ref);
    }
  }

  // A reference value of `ref`, sharing the storage of one just made that
  // is the same in every byte: an association's end often names what the
  // association before it named (the device of a firmware and of its driver).
  TCIMValue SharedReference(TCIMReference&& ref) {
    for (const TCIMValue& recent : recentRefs_) {
      if (!recent.IsNull() && SameInEveryByte(recent.GetReference(), ref)) return recent;
    }
    TCIMValue made = TCIMValue::Reference(std::move(ref));
    recentRefs_[nextRecentRef_++ % recentRefs_.size()] = made;
    return made;
  }

  // Spelling included; keys of scalar values other than reals only (whose
  // equal values may be written apart, as 0 and -0 are).
  static bool SameInEveryByte(const TCIMReference& a, const TCIMReference& b) {
    if (a.GetClassName() != b.GetClassName() || a.IsClassPath() != b.IsClassPath() ||
        a.GetNamespace() != b.GetNamespace() || a.GetHost() != b.GetHost() ||
        a.GetKeys().size() != b.GetKeys().size()) {
      return false;
    }
    for (std::size_t i = 0; i < a.GetKeys().size(); ++i) {
      const auto& [aName, aValue] = a.GetKeys()[i];
      const auto& [bName, bValue] = b.GetKeys()[i];
      const int type = aValue.GetType();
      if (aName != bName || type != bValue.GetType() || TCIMTypes::IsArray(type) || TCIMTypes::IsReal(type) ||
          type == kCIMReference || !(aValue == bValue)) {
        return false;
      }
    }
    return true;
  }

  // The instance and class paths and names: the outermost one in front of
  // an object names that object.
  void EndPath(E e, E parent) {
    if (e == E::kInstanceName) NameLoneKey(Builder());
    if (IsObjectHolder(parent)) {
      objectName_ = Builder().ref;
      refs_.pop_back();
    }
  }

  void EndQualifier(E, E parent) {
    TCIMValue value = value_ ? std::move(*value_) : TCIMValue::Null(valueType_);
    auto q = IsProperty(parent) ? propDecl_->AddQualifier(qName_, std::move(value), flavor_)
                                : cls_->AddQualifier(qName_, std::move(value), flavor_);
    q->SetPropagated(qPropagated_);
    value_.reset();
    valueType_ = outerValueType_;
  }

  void EndQualifierDeclaration(E, E) {
    auto decl = ns_->AllocateQualifierDecl(qdName_, valueType_);
    decl->SetArraySize(qdArraySize_);
    decl->SetFlavor(flavor_);
    decl->SetScopes(qdScopes_);
    if (value_) decl->SetDefaultValue(std::move(*value_));
    value_.reset();
  }

  // PROPERTY, PROPERTY.ARRAY and PROPERTY.REFERENCE.
  void EndProperty(E, E) {
    if (instClass_) {
      if (!collectValues_) {
        inst_->SetProperty(propName_, value_ ? std::move(*value_) : TCIMValue::Null(valueType_));
      } else if (!value_) {
        instValues_.emplace_back(static_cast<size_t>(propIndex_), TCIMValue::Null(propType_));
      } else {
        // Converted now, as setting it would: a value that does not fit
        // fails at its own property.
        if (value_->GetType() != propType_) *value_ = value_->ConvertTo(propType_);
        instValues_.emplace_back(static_cast<size_t>(propIndex_), std::move(*value_));
      }
    } else {
      if (value_) propDecl_->SetDefaultValue(std::move(*value_));
      propDecl_ = nullptr;
    }
    value_.reset();
  }

  void EndClass(E, E) { cls_ = nullptr; }

  void EndInstance(E, E) {
    if (collectValues_) {
      if (!inst_) {
        auto made = TCIMInstance::Make(instClass_, instValues_.size());
        ownInst_ = made.get();
        inst_ = std::move(made);
      }
      ownInst_->SetPropertiesAt(instValues_);
    }
    FillKeysFromObjectName();
    ns_->ModifyInstance(inst_);
    inst_ = nullptr;
    ownInst_ = nullptr;
    instClass_ = nullptr;
  }

  // The VALUE.*OBJECT* and VALUE.NAMEDINSTANCE holders: their name ends with them.
  void EndObject(E, E) { objectName_.reset(); }

  // Key properties the instance leaves null take their values from the
  // instance name in front of it.
  void FillKeysFromObjectName() {
    if (!objectName_ || !CIMNamesEqual(objectName_->GetClassName(), instClass_->GetName())) return;
    for (const auto& [name, value] : objectName_->GetKeys()) {
      int index = instClass_->FindPropertyIndex(name);
      if (index < 0 || !inst_->GetProperty(name)->GetValue().IsNull()) continue;
      inst_->SetProperty(name, value);
    }
  }

  // The start and end handlers of each element; null for an element that
  // only structures the document.
  struct THandlers {
    void (TDocumentReader::*start)(E element, E parent, const XML_Char** atts) = nullptr;
    void (TDocumentReader::*end)(E element, E parent) = nullptr;
  };
  static const THandlers& HandlersOf(E element);

  std::shared_ptr<ICIMNamespace> ns_;
  bool ql402_;
  XML_Parser parser_;
  size_t fed_ = 0;
  size_t reached_ = 0;
  bool checkMarkup_ = true;  // whether the feed at hand may hold markup beyond the limit
  std::optional<TZPKException> error_;
  std::vector<E> stack_;
  size_t ignoredDepth_ = 0;

  bool collecting_ = false;
  std::string text_;
  int valueType_ = kCIMString;
  int outerValueType_ = kCIMString;
  std::optional<TCIMValue> value_;
  std::vector<TCIMValue> elements_;
  TCIMArrayPool arrays_;  // the number arrays of the document, shared where equal

  std::shared_ptr<ICIMClass> cls_;
  std::shared_ptr<ICIMPropertyDecl> propDecl_;
  std::shared_ptr<ICIMClass> instClass_;
  struct TRecentClass {
    std::string name;  // as an instance spelt it
    std::shared_ptr<ICIMClass> cls;
  };
  std::array<TRecentClass, 8> recentClasses_;  // the classes of the instances read last
  std::size_t nextRecentClass_ = 0;
  std::shared_ptr<ICIMInstance> inst_;
  TCIMInstance* ownInst_ = nullptr;  // inst_, when it is the in-memory model's
  bool collectValues_ = false;       // the instance is the model's: values go to instValues_
  std::vector<std::pair<std::size_t, TCIMValue>> instValues_;  // by declaration index
  std::string propName_;  // of an instance's property, when its values are not collected
  int propIndex_ = -1;    // of the instance's property in instClass_
  int propType_ = kCIMString;  // its declared type

  std::string qName_;
  bool qPropagated_ = false;
  TCIMQualifierFlavor flavor_;
  std::string qdName_;
  int qdArraySize_ = -1;
  unsigned qdScopes_ = 0;

  std::vector<TReferenceBuilder> refs_;
  std::array<TCIMValue, 4> recentRefs_;  // the references made last (null until made)
  std::size_t nextRecentRef_ = 0;
  std::optional<TCIMReference> objectName_;
  std::string keyValueType_, keyType_;
};

const TDocumentReader::THandlers& TDocumentReader::HandlersOf(E element) {
  using R = TDocumentReader;
  static const auto kTable = [] {
    std::array<THandlers, static_cast<size_t>(E::kUnknown) + 1> table{};
    auto set = [&table](std::initializer_list<E> elements, THandlers handlers) {
      for (E e : elements) table[static_cast<size_t>(e)] = handlers;
    };
    set({E::kQualifierDeclaration}, {&R::StartQualifierDeclaration, &R::EndQualifierDeclaration});
    set({E::kScope}, {&R::StartScope, nullptr});
    set({E::kClass}, {&R::StartClass, &R::EndClass});
    set({E::kInstance}, {&R::StartInstance, &R::EndInstance});
    set({E::kQualifier}, {&R::StartQualifier, &R::EndQualifier});
    set({E::kProperty, E::kPropertyArray, E::kPropertyReference}, {&R::StartProperty, &R::EndProperty});
    set({E::kInstanceName, E::kInstancePath, E::kLocalInstancePath, E::kClassPath, E::kLocalClassPath},
        {&R::StartPath, &R::EndPath});
    set({E::kClassName}, {&R::StartClassName, nullptr});
    set({E::kLocalNamespacePath}, {&R::StartLocalNamespacePath, &R::EndLocalNamespacePath});
    set({E::kNamespace}, {&R::StartNamespace, nullptr});
    set({E::kKeyBinding}, {&R::StartKeyBinding, nullptr});
    set({E::kKeyValue}, {&R::StartKeyValue, &R::EndKeyValue});
    set({E::kHost}, {&R::StartText, &R::EndHost});
    set({E::kValue}, {&R::StartText, &R::EndValue});
    set({E::kValueArray}, {&R::StartValueArray, &R::EndValueArray});
    set({E::kValueNull}, {&R::StartValueNull, nullptr});
    set({E::kValueReference}, {&R::StartValueReference, &R::EndValueReference});
    set({E::kValueObject, E::kValueNamedObject, E::kValueNamedInstance, E::kValueObjectWithPath,
         E::kValueObjectWithLocalPath},
        {nullptr, &R::EndObject});
    return table;
  }();
  return kTable[static_cast<size_t>(element)];
}

}  // namespace

TCIMXMLParser::TCIMXMLParser(std::shared_ptr<ICIMNamespace> nameSpace)
    : namespace_(std::move(nameSpace)) {
  if (!namespace_) throw TZPKException(TZPKStatusCode::kInvalidParameter, "no namespace to parse into");
}

void TCIMXMLParser::Parse(std::string_view text, const TCIMParams&) {
  size_t offset = 0;
  TDocumentReader reader(namespace_, ql402_);
  // A small document needs no large buffer.
  reader.Run(
      [&](char* buffer, size_t size) {
        size_t n = std::min(size, text.size() - offset);
        std::memcpy(buffer, text.data() + offset, n);
        offset += n;
        return n;
      },
      std::clamp<size_t>(text.size(), 4096, kChunkSize));
}

void TCIMXMLParser::ParseStream(const std::function<size_t(char*, size_t)>& read, const TCIMParams&) {
  TDocumentReader reader(namespace_, ql402_);
  reader.Run(read, kChunkSize);
}

}  // namespace NORXZPK20
