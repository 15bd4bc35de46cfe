// The service's settings in the registry: each value is looked for first
// under the policy key, which Group Policy writes, then under the key the
// installer writes.  Both keys under HKEY_LOCAL_MACHINE.
#ifndef TARVEL_SETTINGS_H
#define TARVEL_SETTINGS_H

#include <wchar.h>

static const wchar_t POLICY_KEY[] = L"Software\\Policies\\tarvel";
static const wchar_t SETTINGS_KEY[] = L"Software\\tarvel";

static const wchar_t VALUE_LOGDIR[] = L"LOGDIR";
static const wchar_t VALUE_SHARE[] = L"SHARE";
static const wchar_t VALUE_SHAREWAIT[] = L"SHAREWAIT";

#endif
