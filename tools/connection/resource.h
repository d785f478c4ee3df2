// Resource ids of the scanner connection tool.
#pragma once

// Dialogs, icon.
#define IDD_SCANNER_SETUP 129
#define IDD_ABOUT 130
#define IDI_TOOL 101

// Controls of the main dialog.
#define IDC_DEVICE_LIST 1003
#define IDC_ADDRESS_EDIT 1004
#define IDC_LIST_LABEL 1008
#define IDC_ENTER_LABEL 1017
#define IDC_INTRO_TEXT 1018
#define IDC_SEARCH 133
#define IDC_HIDDEN_BUTTON 134
#define IDC_ABOUT_BUTTON 139
#define IDC_HELP_BUTTON 57670

// Controls of the About box.
#define IDC_ABOUT_VERSION 1020
#define IDC_ABOUT_NOTICE 1021
#define IDC_ABOUT_ICON 140

// Strings.
#define IDS_TITLE 102
#define IDS_COLUMN_NAME 103
#define IDS_COLUMN_ADDRESS 105
#define IDS_INVALID_ADDRESS 106
#define IDS_CONFIRM_CHANGE 107
#define IDS_ABOUT_CAPTION 131
#define IDS_CANCEL 1010
#define IDS_ABOUT_BUTTON 1012
#define IDS_LIST_LABEL 1013
#define IDS_ENTER_LABEL 1014
#define IDS_INTRO 1015
#define IDS_OK 1016
#define IDS_SEARCH 1019
#define IDS_ABOUT_VERSION 1022
#define IDS_ABOUT_NOTICE 1023
#define IDS_ABOUT_OK 1024
// Failures the user is told about.
#define IDS_WRITE_FAILED 1030
#define IDS_NO_NET_LIBRARY 1031
#define IDS_SEARCH_FAILED 1032
