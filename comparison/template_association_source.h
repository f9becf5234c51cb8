#pragma once
// The association source of the program: the association factory over the
// templates of the assoc_templates folder.

#include "comparison/association_source.h"

AssociationSourceMaker TemplateAssociationSource();
