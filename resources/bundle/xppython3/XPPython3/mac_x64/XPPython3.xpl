XPPython3 plugin stand-in (mac_x64)
This file takes the place of the native plugin library in Quorvin's bundle.
