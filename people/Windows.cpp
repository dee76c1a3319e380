// Employer and employee windows.
