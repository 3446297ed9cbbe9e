#pragma once

#include <QString>

// The sentences of the help that differ between the systems: how a port is
// named, why an open may be refused, a device in the examples.
enum class HelpPlatform { Linux, Windows };

HelpPlatform RunningHelpPlatform();

// The help with its marks {port-option}, {port-refused} and {device-example} filled
// in with the platform's sentences.
QString WithPlatformSentences(QString help, HelpPlatform platform = RunningHelpPlatform());
