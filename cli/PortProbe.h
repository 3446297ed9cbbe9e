#pragma once

class PortNameMap;

// True when port number N opens through the window's own port layer (the
// same devices, links and lock files), closed again at once.
bool PortNumberOpens(const PortNameMap& names, int number);
