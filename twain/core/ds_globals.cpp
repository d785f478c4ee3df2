/*
 * Defines the shared values with the settings they hold until start-up, a session or a transfer
 * changes them.
 */
#include "core/ds_globals.h"

uint32_t g_uiLangId = 1033;
uint32_t g_msgBoxRtlFlag = 0;
uint8_t g_defaultMetric = 1;

int32_t g_bNoUI = 0;
uint8_t g_bDeviceClosed = 0;
int32_t g_bScanStopped = 0;
int32_t g_bKeepOpenAfterTransfer = 1;
char g_hostProductName[34] = {};
uint8_t g_bMemXferActive = 0;
int32_t g_transfersRunning = 0;

CDsAssistor* g_pDsAssistor = nullptr;
