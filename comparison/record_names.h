#pragma once
// The names of the record properties the comparison reads, interned once: a
// record finds them by address instead of comparing texts.

#include "comparison/association_properties.h"

struct RecordPropertyNames {
  using Name = AssociationProperties::Name;
  Name name = AssociationProperties::Intern("Name");
  Name severity = AssociationProperties::Intern("Severity");
  Name reboot = AssociationProperties::Intern("Reboot");
  Name order = AssociationProperties::Intern("Order");
  Name pkgName = AssociationProperties::Intern("PkgName");
  Name offeredVersion = AssociationProperties::Intern("QLPKVersion");
  Name offeredBuildId = AssociationProperties::Intern("QLPKBuildID");
  Name installedVersion = AssociationProperties::Intern("InvVersion");
  Name installedBuildId = AssociationProperties::Intern("InvBuildID");
  Name compareFullBuildId = AssociationProperties::Intern("CompareFullBuildID");
};

inline const RecordPropertyNames& RecordNames() {
  static const RecordPropertyNames names;
  return names;
}
