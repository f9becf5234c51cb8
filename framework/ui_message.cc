#include "framework/ui_message.h"

#include "framework/return_codes.h"

std::string UIMessage::getReturnCodeText(int code) { return ::getReturnCodeText(code); }
