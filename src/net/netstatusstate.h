// The session's part of the status screen (see netstatusstate.cpp): the menus' slot pfGetStatusNet.
#pragma once

struct StatusScreenNet;

// Fills the record for this frame; 0 without a network manager.
int NetManager_GetStatusNet(StatusScreenNet* ptOut);
