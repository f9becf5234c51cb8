/*
 * Forwards to the global lookup of the return-code table.
 */
#include "framework/ui_message.h"

#include "platform/tables/return_codes.h"

std::string UIMessage::getReturnCodeText(int code) { return ::getReturnCodeText(code); }
