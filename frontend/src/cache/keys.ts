// Cache keys. Invalidating a key marks every result whose key begins with it as stale.
export const queryKeys = {
  projects: ['projects'] as const,
  nodeDefinitions: ['node-definitions'] as const,
  reminders: ['reminders'] as const,
  remindersPending: ['reminders', 'pending'] as const,
  migrationNeeded: ['migration', 'needed'] as const,
};
