"""Vantelo: control the Cessna 172 in X-Plane 12 from Touch Portal.

An XPPython3 plugin. It reads aircraft_capabilities.json from its own folder
and answers the Touch Portal plugin over a local UDP socket: "get NAME" reads a
dataref, "cmd NAME" runs a command.
"""

import json
import os
import socket

try:
    from XPPython3 import xp  # provided by XPPython3 inside X-Plane
except ImportError:  # outside the simulator, for syntax checks and tests
    xp = None

PORT = 49123
HERE = os.path.dirname(os.path.abspath(__file__))


def load_capabilities(path=os.path.join(HERE, "aircraft_capabilities.json")):
    try:
        with open(path, encoding="utf-8") as handle:
            return json.load(handle)
    except (OSError, ValueError):
        return {"datarefs": {}, "commands": {}}


class PythonInterface:
    def __init__(self):
        self.Name = "Vantelo C172 Touch Portal"
        self.Sig = "vantelo.c172.touchportal"
        self.Desc = "Lets Touch Portal read and control the Cessna 172."
        self.capabilities = load_capabilities()
        self.sock = None
        self.loop = None

    def XPluginStart(self):
        return self.Name, self.Sig, self.Desc

    def XPluginEnable(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", PORT))
        self.sock.setblocking(False)
        if xp is not None:
            self.loop = xp.createFlightLoop(self.poll)
            xp.scheduleFlightLoop(self.loop, -1)
        return 1

    def XPluginDisable(self):
        if xp is not None and self.loop is not None:
            xp.destroyFlightLoop(self.loop)
            self.loop = None
        if self.sock is not None:
            self.sock.close()
            self.sock = None

    def XPluginStop(self):
        pass

    def XPluginReceiveMessage(self, inFromWho, inMessage, inParam):
        pass

    def poll(self, since, elapsed, counter, refcon):
        while self.sock is not None:
            try:
                data, sender = self.sock.recvfrom(1024)
            except BlockingIOError:
                break
            reply = self.answer(data.decode("utf-8", "replace").strip())
            self.sock.sendto(reply.encode("utf-8"), sender)
        return -1

    def answer(self, request):
        verb, _, name = request.partition(" ")
        if verb == "get" and name in self.capabilities["datarefs"]:
            ref = xp.findDataRef(self.capabilities["datarefs"][name]) if xp else None
            return "%s=%s" % (name, xp.getDataf(ref) if ref else "")
        if verb == "cmd" and name in self.capabilities["commands"]:
            ref = xp.findCommand(self.capabilities["commands"][name]) if xp else None
            if ref:
                xp.commandOnce(ref)
            return "ok"
        return "unknown"
