@echo off
rem Logs this start of the computer, then copies the log whole to the
rem share, into a folder of this machine's own: a copy beside it first,
rem then moved over the old one, so the share never holds part of a log.
rem The scheduled task docs/windows.md gives runs this file at every start.
set LOGS=C:\Logs
set TARVEL=C:\Tools\tarvel.exe
set SHARE=\\server\startlogs
cd /d "%LOGS%"
"%TARVEL%"
if not exist "%SHARE%\%COMPUTERNAME%\" mkdir "%SHARE%\%COMPUTERNAME%"
copy /y StartLog.txt "%SHARE%\%COMPUTERNAME%\StartLog.tmp" >nul
move /y "%SHARE%\%COMPUTERNAME%\StartLog.tmp" "%SHARE%\%COMPUTERNAME%\StartLog.txt" >nul
