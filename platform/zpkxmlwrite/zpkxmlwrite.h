#pragma once
// CIM-XML writing.
#include "platform/zpkxmlwrite/xml_writer.h"
