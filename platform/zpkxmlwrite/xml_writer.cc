/*
 * Serializes a namespace as one CIM-XML document through TDocumentWriter, which appends markup to
 * a string buffer and writes it to the stream in chunks of about kFlushSize bytes. Namespace sets
 * the order: the header, the qualifier declarations, every class, then the instances of each class
 * in a second pass. Each element method builds its tags with Raw, Attr and Text, and values go
 * through Value, ScalarText and AppendReal. A stream failure, or a value with no CIM-XML form,
 * throws TZPKException and may leave part of the document written.
 */
#include "platform/zpkxmlwrite/xml_writer.h"

#include <charconv>
#include <cmath>
#include <string>

#include "platform/zpkcore/cim_namespace.h"
#include "platform/zpkos/zpk_exception.h"
#include "platform/zpkxmlwrite/cim_xml_text.h"

namespace NORXZPK20 {

namespace {

// Raw flushes once the buffer reaches this size, so a large namespace never has to be held as one
// whole string.
constexpr size_t kFlushSize = 256 * 1024;

// A real as CIM-XML writes it: INF, -INF and NaN by name, anything else
// with a decimal point and enough digits to read back to the same value
// (9 significant digits for real32, 17 for real64).
void AppendReal(std::string& out, int type, double value) {
  // NaN and the infinities are caught before to_chars, which would spell them its own way.
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-INF" : "INF";
    return;
  }
  // Scientific form with 8 or 16 digits after the point gives 9 or 17 significant digits, so the
  // real64 value 5 becomes 5.0000000000000000e+00. A real32 is narrowed to float first, so 0.1
  // prints as the nearest float, 1.00000001e-01. The longest form, -1.7976931348623157e+308, is 24
  // characters, well inside 40.
  char buffer[40];
  std::to_chars_result r = type == kCIMReal32
                               ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value),
                                               std::chars_format::scientific, 8)
                               : std::to_chars(buffer, buffer + sizeof buffer, value,
                                               std::chars_format::scientific, 16);
  out.append(buffer, r.ptr);
}

// Writes one document: out_ is the target stream and buffer_ holds the text not yet written to it.
class TDocumentWriter {
 public:
  // The reserve adds room above kFlushSize because Text, Attr and AppendReal append without
  // checking the size, so the buffer can pass the threshold until the next Raw flushes it.
  explicit TDocumentWriter(std::ostream& out) : out_(out) { buffer_.reserve(kFlushSize + 4096); }

  void Namespace(ICIMNamespace& ns) {
    Raw("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.3\">\n"
        "<DECLARATION>\n<DECLGROUP>\n");
    // An unnamed namespace writes no LOCALNAMESPACEPATH at all.
    if (!ns.GetName().empty()) {
      LocalNamespacePath(ns.GetName());
      Raw("\n");
    }
    ns.EnumerateQualifierDecls([&](const std::shared_ptr<ICIMQualifierDecl>& decl) {
      QualifierDecl(*decl);
      return true;
    });
    // The class names are collected so that every class is declared before any instance, and the
    // instances are enumerated afterwards, outside the class enumeration.
    std::vector<std::string> classNames;
    ns.EnumerateClasses([&](const std::shared_ptr<ICIMClass>& cls) {
      Class(*cls);
      classNames.push_back(cls->GetName());
      return true;
    });
    for (const std::string& name : classNames) {
      // The current declaration is passed on; Instance compares it with the instance's own
      // declaration to notice a class that was defined again.
      auto cls = ns.GetClass(name);
      ns.EnumerateInstances(name, [&](const std::shared_ptr<ICIMInstance>& instance) {
        Instance(*cls, *instance);
        return true;
      }, kCIMEnumShallow);
    }
    Raw("</DECLGROUP>\n</DECLARATION>\n</CIM>\n");
    // The last flush writes what remains in the buffer; the stream's own flush pushes it out, and
    // the stream state is checked once more.
    Flush();
    out_.flush();
    if (!out_) throw TZPKException(TZPKStatusCode::kFileError, "writing the CIM-XML document failed");
  }

 private:
  // Every tag passes through here, so the threshold is checked often enough to keep the buffer
  // near kFlushSize.
  void Raw(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kFlushSize) Flush();
  }

  // The buffer is cleared only after a successful write; on failure the exception leaves it as it
  // was.
  void Flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    if (!out_) throw TZPKException(TZPKStatusCode::kFileError, "writing the CIM-XML document failed");
    buffer_.clear();
  }

  void Text(std::string_view text) { TCIMXMLText::AppendEscaped(buffer_, text, false); }

  void Attr(const char* name, std::string_view value) {
    buffer_ += ' ';
    buffer_ += name;
    buffer_ += "=\"";
    TCIMXMLText::AppendEscaped(buffer_, value, true);
    buffer_ += '"';
  }

  void BoolAttr(const char* name, bool value) { Attr(name, value ? "true" : "false"); }

  // kCIMTypeNone is written as string. The reference test uses the element type, so both
  // references and reference arrays throw kNotSupported. Property and InstanceName never pass a
  // plain reference here, so only reference arrays reach the throw.
  static std::string TypeName(int type) {
    if (type == kCIMTypeNone) return "string";
    // References have elements of their own; reference arrays and namespace handles no form at all.
    if (type == kCIMNamespaceHandle || TCIMTypes::ElementType(type) == kCIMReference) {
      throw TZPKException(TZPKStatusCode::kNotSupported,
                          "a " + TCIMTypes::Name(type) + " value has no CIM-XML form");
    }
    return TCIMTypes::Name(type);
  }

  // Only fields that differ from a default-constructed TCIMQualifierFlavor are written; the
  // reader's defaults restore the rest.
  void FlavorAttrs(const TCIMQualifierFlavor& flavor) {
    const TCIMQualifierFlavor defaults;
    if (flavor.overridable != defaults.overridable) BoolAttr("OVERRIDABLE", flavor.overridable);
    if (flavor.toSubclass != defaults.toSubclass) BoolAttr("TOSUBCLASS", flavor.toSubclass);
    if (flavor.toInstance != defaults.toInstance) BoolAttr("TOINSTANCE", flavor.toInstance);
    if (flavor.translatable != defaults.translatable) BoolAttr("TRANSLATABLE", flavor.translatable);
  }

  // Each non-empty segment between slashes becomes one NAMESPACE. For example, "root//cimv2/"
  // gives root and cimv2, and an empty path gives an empty LOCALNAMESPACEPATH.
  void LocalNamespacePath(const std::string& path) {
    Raw("<LOCALNAMESPACEPATH>");
    size_t start = 0;
    while (start < path.size()) {
      size_t slash = path.find('/', start);
      if (slash == std::string::npos) slash = path.size();
      if (slash > start) {
        Raw("<NAMESPACE");
        Attr("NAME", std::string_view(path).substr(start, slash - start));
        Raw("/>");
      }
      start = slash + 1;
    }
    Raw("</LOCALNAMESPACEPATH>");
  }

  // Reals are read as real64 whatever their width, and AppendReal narrows real32 back before
  // printing.
  void ScalarText(const TCIMValue& value) {
    if (TCIMTypes::IsTextual(value.GetType())) {
      Text(value.GetString());
    } else if (TCIMTypes::IsReal(value.GetType())) {
      AppendReal(buffer_, value.GetType(), value.GetReal64());
    } else {
      Raw(value.ToString(10));
    }
  }

  // VALUE, VALUE.ARRAY or VALUE.REFERENCE of a non-null value.
  void Value(const TCIMValue& value) {
    if (value.GetType() == kCIMReference) {
      Reference(value.GetReference());
    } else if (value.IsArray()) {
      // Null elements become VALUE.NULL, which DTD 2.3 allows, and an empty array gives an empty
      // VALUE.ARRAY.
      Raw("<VALUE.ARRAY>");
      value.ForEachArrayElement([&](const TCIMValue& e) {
        if (e.IsNull()) {
          Raw("<VALUE.NULL/>");
        } else {
          Raw("<VALUE>");
          ScalarText(e);
          Raw("</VALUE>");
        }
      });
      Raw("</VALUE.ARRAY>");
    } else {
      Raw("<VALUE>");
      ScalarText(value);
      Raw("</VALUE>");
    }
    Raw("\n");
  }

  // A host gives a full CLASSPATH with NAMESPACEPATH, a namespace alone gives LOCALCLASSPATH, and
  // neither gives a bare CLASSNAME. The closing tags below repeat the same tests, so each wrapper
  // closes as it opened.
  void ClassPath(const TCIMReference& ref) {
    if (!ref.GetHost().empty()) {
      Raw("<CLASSPATH><NAMESPACEPATH><HOST>");
      Text(ref.GetHost());
      Raw("</HOST>");
      LocalNamespacePath(ref.GetNamespace());
      Raw("</NAMESPACEPATH>");
    } else if (!ref.GetNamespace().empty()) {
      Raw("<LOCALCLASSPATH>");
      LocalNamespacePath(ref.GetNamespace());
    }
    Raw("<CLASSNAME");
    Attr("NAME", ref.GetClassName());
    Raw("/>");
    if (!ref.GetHost().empty()) {
      Raw("</CLASSPATH>");
    } else if (!ref.GetNamespace().empty()) {
      Raw("</LOCALCLASSPATH>");
    }
  }

  // Class paths keep their class-path form. Instance paths pick their wrapper in the same way: a
  // host gives INSTANCEPATH, a namespace alone gives LOCALINSTANCEPATH, and neither gives a bare
  // INSTANCENAME.
  void Reference(const TCIMReference& ref) {
    Raw("<VALUE.REFERENCE>");
    if (ref.IsClassPath()) {
      ClassPath(ref);
    } else if (!ref.GetHost().empty()) {
      Raw("<INSTANCEPATH><NAMESPACEPATH><HOST>");
      Text(ref.GetHost());
      Raw("</HOST>");
      LocalNamespacePath(ref.GetNamespace());
      Raw("</NAMESPACEPATH>");
      InstanceName(ref);
      Raw("</INSTANCEPATH>");
    } else if (!ref.GetNamespace().empty()) {
      Raw("<LOCALINSTANCEPATH>");
      LocalNamespacePath(ref.GetNamespace());
      InstanceName(ref);
      Raw("</LOCALINSTANCEPATH>");
    } else {
      InstanceName(ref);
    }
    Raw("</VALUE.REFERENCE>");
  }

  void InstanceName(const TCIMReference& ref) {
    Raw("<INSTANCENAME");
    Attr("CLASSNAME", ref.GetClassName());
    Raw(">");
    for (const auto& [name, value] : ref.GetKeys()) {
      if (value.IsNull()) continue;  // a key binding cannot be null
      // A key without a name (of a class the reader did not know) stands alone.
      if (!name.empty()) {
        Raw("<KEYBINDING");
        Attr("NAME", name);
        Raw(">");
      }
      // A key that is itself a reference nests a full VALUE.REFERENCE, so Reference and
      // InstanceName recurse through such keys.
      if (value.GetType() == kCIMReference) {
        Reference(value.GetReference());
      } else {
        const int type = value.GetType();
        Raw("<KEYVALUE");
        // VALUETYPE has only three classes, so TYPE is written as well to keep the exact CIM type;
        // a real key, for example, is numeric.
        Attr("VALUETYPE", type == kCIMBoolean ? "boolean" : TCIMTypes::IsTextual(type) ? "string" : "numeric");
        Attr("TYPE", TypeName(type));
        Raw(">");
        ScalarText(value);
        Raw("</KEYVALUE>");
      }
      if (!name.empty()) Raw("</KEYBINDING>");
    }
    Raw("</INSTANCENAME>");
  }

  // The check runs before any tag is appended and gives a message about qualifiers instead of the
  // general one from TypeName.
  static void RequireQualifierType(int type) {
    if (TCIMTypes::ElementType(type) == kCIMReference) {
      throw TZPKException(TZPKStatusCode::kNotSupported, "a qualifier cannot hold a reference");
    }
  }

  void Qualifier(const ICIMQualifier& q) {
    RequireQualifierType(q.GetValue().GetType());
    Raw("<QUALIFIER");
    Attr("NAME", q.GetName());
    // TYPE is the element type; whether the qualifier is an array shows only in its VALUE.ARRAY.
    Attr("TYPE", TypeName(TCIMTypes::ElementType(q.GetValue().GetType())));
    if (q.IsPropagated()) BoolAttr("PROPAGATED", true);
    FlavorAttrs(q.GetFlavor());
    // A null value closes the element at once, with no VALUE child.
    if (q.GetValue().IsNull()) {
      Raw("/>\n");
      return;
    }
    Raw(">\n");
    Value(q.GetValue());
    Raw("</QUALIFIER>\n");
  }

  void QualifierDecl(const ICIMQualifierDecl& decl) {
    RequireQualifierType(decl.GetType());
    Raw("<QUALIFIER.DECLARATION");
    Attr("NAME", decl.GetName());
    Attr("TYPE", TypeName(TCIMTypes::ElementType(decl.GetType())));
    // ISARRAY is always written for declarations; a negative array size means none and is left
    // out.
    BoolAttr("ISARRAY", TCIMTypes::IsArray(decl.GetType()));
    if (decl.GetArraySize() >= 0) Attr("ARRAYSIZE", std::to_string(decl.GetArraySize()));
    FlavorAttrs(decl.GetFlavor());
    Raw(">\n");
    // SCOPE is written only when some bit is set, with one true attribute per set bit, in
    // kCIMScopeNames order.
    if (unsigned scopes = decl.GetScopes()) {
      Raw("<SCOPE");
      for (const TCIMScopeName& scope : kCIMScopeNames) {
        if (scopes & scope.bit) BoolAttr(scope.name, true);
      }
      Raw("/>\n");
    }
    if (!decl.GetDefaultValue().IsNull()) Value(decl.GetDefaultValue());
    Raw("</QUALIFIER.DECLARATION>\n");
  }

  // PROPERTY, PROPERTY.ARRAY or PROPERTY.REFERENCE; `decl` gives the
  // element and its attributes, `value` its value (null: none).
  void Property(const ICIMPropertyDecl& decl, const TCIMValue& value, bool inClass) {
    const int type = decl.GetType();
    // The reference test comes first. A reference array is not kCIMReference, so it becomes
    // PROPERTY.ARRAY, and TypeName then throws kNotSupported for its element type.
    const char* element = type == kCIMReference        ? "PROPERTY.REFERENCE"
                          : TCIMTypes::IsArray(type) ? "PROPERTY.ARRAY"
                                                     : "PROPERTY";
    Raw("<");
    Raw(element);
    Attr("NAME", decl.GetName());
    if (type == kCIMReference) {
      if (!decl.GetReferenceClass().empty()) Attr("REFERENCECLASS", decl.GetReferenceClass());
    } else {
      Attr("TYPE", TypeName(TCIMTypes::ElementType(type)));
      if (!decl.GetEmbeddedObject().empty()) Attr("EmbeddedObject", decl.GetEmbeddedObject());
    }
    // Array size, class origin, propagation and qualifiers belong to the class declaration;
    // instance properties carry only name, type and value.
    if (inClass) {
      if (TCIMTypes::IsArray(type) && decl.GetArraySize() >= 0) {
        Attr("ARRAYSIZE", std::to_string(decl.GetArraySize()));
      }
      if (!decl.GetClassOrigin().empty()) Attr("CLASSORIGIN", decl.GetClassOrigin());
      if (decl.IsPropagated()) BoolAttr("PROPAGATED", true);
    }
    Raw(">\n");
    if (inClass) {
      for (const auto& q : decl.GetQualifiers()) Qualifier(*q);
    }
    // A null value leaves the element empty, which marks a set null; an unset property is never
    // written at all.
    if (!value.IsNull()) Value(value);
    Raw("</");
    Raw(element);
    Raw(">\n");
  }

  void Class(const ICIMClass& cls) {
    Raw("<VALUE.OBJECT>\n<CLASS");
    Attr("NAME", cls.GetName());
    if (!cls.GetSuperClassName().empty()) Attr("SUPERCLASS", cls.GetSuperClassName());
    Raw(">\n");
    for (const auto& q : cls.GetQualifiers()) Qualifier(*q);
    // Each declaration's default becomes its VALUE, and a null default gives none.
    for (const auto& decl : cls.GetPropertyDecls()) Property(*decl, decl->GetDefaultValue(), true);
    Raw("</CLASS>\n</VALUE.OBJECT>\n");
  }

  // An instance as the class the document declares sees it. That is the
  // instance's own declaration, unless the class was defined again after
  // the instance was made: then the properties are matched by name, and
  // values the new declaration cannot hold are left out, so that the
  // document stays readable.
  void Instance(const ICIMClass& cls, const ICIMInstance& instance) {
    Raw("<VALUE.OBJECT>\n<INSTANCE");
    Attr("CLASSNAME", instance.GetClassName());
    Raw(">\n");
    auto write = [&](const ICIMPropertyDecl& decl, const TCIMValue& value) {
      // Unset properties are left out; a null that was set, or that overrides
      // a default, is written empty.
      if (value.IsNull() && decl.GetDefaultValue().IsNull() && !instance.IsPropertySet(decl.GetName())) return;
      Property(decl, value, false);
    };
    auto own = instance.GetClassDecl();
    // Comparing the addresses of the two declaration lists tests identity, not equality: only the
    // very same class object takes this branch.
    if (&own->GetPropertyDecls() == &cls.GetPropertyDecls()) {
      instance.ForEachProperty(write);
    } else {
      // The loop follows the new declaration's order. Properties the old class lacks are skipped,
      // and each remaining value is converted to the new type. For example, a string "big"
      // converted to uint64 raises kTypeMismatch and the property is dropped; any other error
      // still propagates.
      for (const auto& decl : cls.GetPropertyDecls()) {
        if (own->FindPropertyIndex(decl->GetName()) < 0) continue;
        try {
          write(*decl, instance.GetProperty(decl->GetName())->GetValue().ConvertTo(decl->GetType()));
        } catch (const TZPKException& e) {
          if (e.GetStatus() != TZPKStatusCode::kTypeMismatch) throw;
        }
      }
    }
    Raw("</INSTANCE>\n</VALUE.OBJECT>\n");
  }

  std::ostream& out_;
  std::string buffer_;
};

}  // namespace

// The params are unused, and each call starts a fresh TDocumentWriter with an empty buffer.
void TXMLWriter::WriteNamespace(const std::shared_ptr<ICIMNamespace>& nameSpace, const TCIMParams&) {
  TDocumentWriter(out_).Namespace(*nameSpace);
}

}  // namespace NORXZPK20
