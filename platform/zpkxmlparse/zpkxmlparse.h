#pragma once
// CIM-XML reading: the parser and the file populator.
#include "platform/zpkxmlparse/cim_xml_parser.h"
#include "platform/zpkxmlparse/namespace_populator.h"
