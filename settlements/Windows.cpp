// Settlement windows.
